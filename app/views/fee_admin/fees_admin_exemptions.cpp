/*
 * Lists a school's fee exemptions as cards with counts and filters, beside a means test tab and a
 * reports tab. A filter, Refresh, Retry or a newly entered school calls loadExemptions, which
 * fills m_list and hands over to showList; that sets the counts, picks a page of the stack and has
 * placeCards draw. Cards stand in blocks of kCardBatch, so a row number alone gives block and
 * place, and m_cardsBuilt counts rows laid out, by a card or by a spacer. m_loadSerial and
 * m_dueSerial turn away overtaken answers and queued builds. A null m_shownFilters means that no
 * list is held.
 */
#include "views/fee_admin/fees_admin_exemptions.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QSpacerItem>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "routes/page_registry.h"
#include "services/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "views/fee_admin/doe_reports_section.h"
#include "views/fee_admin/exemption_certificate.h"
#include "views/fee_admin/exemption_details_dialog.h"
#include "views/fee_admin/fee_admin_replies.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "views/fee_admin/means_test_calculator.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/kit_keyboard.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/batch_scroll.h"
#include "widgets/utils/card_blocks.h"
#include "widgets/utils/checked_label_room.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/list_end_fill.h"

namespace fees_admin_exemptions_detail {
// A constant at namespace scope, so the route is registered while the program starts, before a
// page can be asked for. The lambda makes a new page at each call and ignores the route's context.
const PageRegistry::Add page(QStringLiteral("/fees_admin_exemptions"), [](const RouteCtx &) { return new FeesAdminExemptions(); });

const QColor kBlue(0x32, 0x79, 0xB6);
const QColor kDarkBlue(0x23, 0x55, 0x7F); // the blue darkened for text on the page's grey (6.8:1)
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kDark(0x21, 0x21, 0x21);

// A filter's label as shown and its value as sent to the service.
struct Chip {
    const char *label, *value;
};
// The value "all" stands for no filter: filters() leaves it out of the request rather than sending
// it.
const Chip kStatusChips[] = {{"All", "all"}, {"Pending", "pending"}, {"Approved", "approved"}, {"Rejected", "rejected"}};
const Chip kCategoryChips[] = {{"All", "all"}, {"Quintile", "quintile"}, {"Section 40", "section_40"}, {"Indigent", "indigent"}, {"Sibling", "sibling"}};

// A status other than these three gets the grey, so an unexpected value from the service still has
// a readable badge.
QColor statusColour(const QString &status) {
    if (status == QLatin1String("pending"))
        return QColor(0xFB, 0x8C, 0x00);
    if (status == QLatin1String("approved"))
        return QColor(0x43, 0xA0, 0x47);
    if (status == QLatin1String("rejected"))
        return QColor(0xE5, 0x39, 0x35);
    return QColor(0x9E, 0x9E, 0x9E);
}

// A card that opens its details when clicked, or with Enter or Space.
class ClickCard : public QAbstractButton {
public:
    explicit ClickCard(std::function<void()> onClick) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // A button keeps its preferred width and height; a card's texts wrap to the list's width
        // instead, and the card grows to the height its wrapped texts need.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        QObject::connect(this, &QAbstractButton::clicked, this, std::move(onClick));
    }

protected:
    // QAbstractButton leaves its painting to the subclass. Drawing the plain widget primitive is
    // what makes the card's style sheet background and border, the focus border included, appear.
    void paintEvent(QPaintEvent *) override {
        QStyleOption opt;
        opt.initFrom(this);
        QPainter p(this);
        style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
    }
    // QAbstractButton itself clicks on Space; Enter and Return are added here, and other keys go
    // to the base class so that Space and focus movement keep working.
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            click();
        else
            QAbstractButton::keyPressEvent(e);
    }
};

// What a card shows and does: a card is kept across a reload only when this is unchanged.
QString cardKey(const FeeExemption &e) {
    // Two marks follow the exemption's JSON: an active exemption with a name ends in "A-", an
    // inactive one with a null name in "-N". They cover what the card draws from more than the
    // fields' text: the ACTIVE badge, and "Learner #" with the number, which stands in for a null
    // name but not for an empty one. Anything new that changes how a card looks must show in this
    // key, or placeCards will keep the outdated card.
    return dumpJsonText(e.toJson()) + (e.isActive() ? QLatin1Char('A') : QLatin1Char('-')) +
           (e.learnerName.isNull() ? QLatin1Char('N') : QLatin1Char('-'));
}

// The last control of a card in the Tab order: its Download Certificate, else the card.
QWidget *lastControlOf(QWidget *card) {
    // Found by object name, so the name given in buildExemptionCard has to stay the same as this
    // one; otherwise the Tab order would be set from the card and skip its button.
    auto *download = card->findChild<QPushButton *>(QStringLiteral("exemptionDownload"));
    return download ? download : card;
}

// The number label is made by the caller, which keeps the pointer: showList writes the count into
// it later, and counts() reads it back.
QWidget *statCard(const QString &label, QLabel *number, const QColor &colour) {
    auto *w = new QWidget();
    auto *c = new QVBoxLayout(w);
    c->addWidget(FeeAdminUi::text(label, 12, kGrey));
    number->setStyleSheet(QStringLiteral("color: %1; font-size: 26px; font-weight: 700;").arg(colour.name()));
    c->addWidget(number);
    return new KRoundedContainer(w);
}

// The value is stored on the button as "filterValue", which refreshFilters compares with the
// chosen filter to decide which chip is checked.
QPushButton *filterChip(const QString &label, const QString &value) {
    auto *b = new QPushButton(label);
    b->setCheckable(true);
    b->setProperty("filterValue", value);
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: #EEEEEE; color: #424242; border-radius: 14px; padding: 4px 12px; }"
                                    "QPushButton:checked { background: #BBDEFB; color: #0D47A1; font-weight: 600; }"
                                    "QPushButton:focus { border: 2px solid #0D47A1; }"));
    CheckedLabelRoom::keep(b); // its label turns bold when checked
    return b;
}
} // namespace fees_admin_exemptions_detail

// Builds the three tabs once and queues the first load. The list's widgets made here live as long
// as the page; the cards are made by placeCards and buildCards, and the other two tabs start as
// empty holders that onTab fills.
FeesAdminExemptions::FeesAdminExemptions(QWidget *parent) : QWidget(parent) {
    using namespace fees_admin_exemptions_detail;
    setObjectName(QStringLiteral("feesAdminExemptions"));

    // Exemptions tab.
    auto *list = new QWidget();
    auto *col = new QVBoxLayout(list);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(14);
    auto *stats = new QHBoxLayout();
    m_pending = new QLabel(QStringLiteral("0"));
    m_pending->setObjectName(QStringLiteral("exemptionsPending"));
    m_approved = new QLabel(QStringLiteral("0"));
    m_approved->setObjectName(QStringLiteral("exemptionsApproved"));
    m_active = new QLabel(QStringLiteral("0"));
    m_active->setObjectName(QStringLiteral("exemptionsActive"));
    stats->addWidget(statCard(QStringLiteral("Pending"), m_pending, QColor(0xFB, 0x8C, 0x00)), 1);
    stats->addWidget(statCard(QStringLiteral("Approved"), m_approved, QColor(0x43, 0xA0, 0x47)), 1);
    stats->addWidget(statCard(QStringLiteral("Active"), m_active, kBlue), 1);
    col->addLayout(stats);

    auto *legal = new QWidget();
    auto *lc = new QVBoxLayout(legal);
    auto *lh = new QHBoxLayout();
    lh->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("gavel")), 22, QColor(0x0D, 0x47, 0xA1)));
    lh->addWidget(FeeAdminUi::text(QStringLiteral("South African Schools Act Compliance"), 15, QColor(0x0D, 0x47, 0xA1), 700), 1);
    lc->addLayout(lh);
    const char *sections[][2] = {{"Section 39", "Fee Exemption Application Process"},
                                 {"Section 40", "Means Test: Fees > 10% of household income"},
                                 {"Section 41", "Conditional Exemption for Multiple Children"}};
    for (const auto &s : sections) {
        auto *r = new QHBoxLayout();
        r->addWidget(FeeAdminUi::chip(QString::fromLatin1(s[0]), QColor(0x0D, 0x47, 0xA1), Qt::white));
        r->addWidget(FeeAdminUi::text(QString::fromLatin1(s[1]), 13, kDark), 1);
        lc->addLayout(r);
    }
    KRoundedContainerOptions lo;
    lo.color = QColor(0xE3, 0xF2, 0xFD); // blue shade 50
    col->addWidget(new KRoundedContainer(legal, lo));

    // Adds one heading with its row of chips to the column and collects the buttons in `into` for
    // refreshFilters. The lambda may capture by reference because it is called only inside this
    // constructor; the click handlers outlive it, so they take copies.
    auto filterRow = [&](const QString &heading, const Chip *chips, int n, QList<QPushButton *> &into, bool status) {
        col->addWidget(FeeAdminUi::text(heading, 14, kDark, 700));
        auto *w = new QWidget();
        auto *flow = new KFlowLayout(w, 8, 8);
        for (int i = 0; i < n; ++i) {
            auto *b = filterChip(QString::fromLatin1(chips[i].label), QString::fromLatin1(chips[i].value));
            // The name joins the row and the value, such as "statusFilter_pending" or
            // "categoryFilter_section_40", which keeps the two "all" chips apart.
            b->setObjectName(QStringLiteral("%1Filter_%2").arg(status ? "status" : "category", chips[i].value));
            b->setAccessibleName(heading + QStringLiteral(": ") + QString::fromLatin1(chips[i].label)); // both rows have an "All"
            const QString value = QString::fromLatin1(chips[i].value);
            // Connected to clicked and not to toggled: refreshFilters calls setChecked on these
            // buttons, which emits toggled but not clicked, so redrawing the chips does not start
            // another load.
            connect(b, &QPushButton::clicked, this, [this, value, status] {
                if (status)
                    setStatusFilter(value);
                else
                    setCategoryFilter(value);
            });
            flow->addWidget(b);
            into << b;
        }
        col->addWidget(w);
    };
    // The 4 and the 5 are the lengths of the two chip arrays. A chip added to an array needs its
    // number raised here, or the loop ends before reaching it.
    filterRow(QStringLiteral("Filter by Status"), kStatusChips, 4, m_statusChips, true);
    filterRow(QStringLiteral("Filter by Category"), kCategoryChips, 5, m_categoryChips, false);
    auto *refresh = FeeAdminUi::textButton(QStringLiteral("Refresh"), MaterialIcons::refresh, kDarkBlue, QStringLiteral("exemptionsRefresh"));
    connect(refresh, &QPushButton::clicked, this, [this] { fireAndForget(loadExemptions(), QStringLiteral("Fee exemptions")); });
    col->addWidget(refresh, 0, Qt::AlignRight);

    m_listStack = new QStackedWidget();
    auto *loading = new QWidget();
    auto *ldc = new QVBoxLayout(loading);
    ldc->addWidget(new LoadingIndicator(32), 0, Qt::AlignCenter);
    auto *empty = new QWidget();
    auto *ec = new QVBoxLayout(empty);
    ec->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("volunteer_activism")), 64, QColor(0x9E, 0x9E, 0x9E)), 0,
                  Qt::AlignCenter);
    auto *et = FeeAdminUi::text(QStringLiteral("No exemptions found"), 16, kDark, 700);
    et->setAlignment(Qt::AlignCenter);
    ec->addWidget(et);
    auto *el = FeeAdminUi::text(QStringLiteral("Exemption applications will appear here"), 13, kGrey);
    el->setAlignment(Qt::AlignCenter);
    ec->addWidget(el);
    m_rows = new QWidget();
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    // The order of these four pages is fixed by the indexes used elsewhere: 0 loading, 1 empty, 2
    // the rows, 3 the failed load with Retry. showList chooses among them, and isShowingEmpty,
    // buildMoreCards and the fill below test them by number.
    m_listStack->addWidget(loading);
    m_listStack->addWidget(empty);
    m_listStack->addWidget(m_rows);
    m_listStack->addWidget(new LoadFailedView(QStringLiteral("Could not load the exemptions. Check your connection and try again."),
                                              {.objectName = QStringLiteral("exemptionsLoadFailed"),
                                               .retryName = QStringLiteral("exemptionsRetry"),
                                               .onRetry = [this] { fireAndForget(loadExemptions(), QStringLiteral("Fee exemptions")); },
                                               .icon = true}));
    // Page 1 is up just until the load queued at the end of this constructor starts and turns the
    // stack to page 0.
    m_listStack->setCurrentIndex(1);
    col->addWidget(m_listStack);
    col->addStretch(1);
    auto *listScroll = m_listScroll = new QScrollArea();
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    listScroll->setWidget(list);
    connect(listScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &FeesAdminExemptions::buildMoreCards);
    // A list that fits in its window never moves the scroll bar, so valueChanged alone could leave
    // it at the first batch. These callbacks let the fill ask for a further batch while rows
    // remain and the rows page is the one shown.
    m_fill = new ListEndFill(listScroll, ListEndFill::End::Bottom,
                             {.asking = {},
                              .canAskMore = [this] { return m_cardsBuilt < m_list.size() && m_listStack->currentIndex() == 2; },
                              .ask = [this] { buildCards(m_cardsBuilt + kCardBatch); }});
    m_fill->measure(m_rows);

    // Makes a scrolling, empty tab and hands its layout back through the reference, so onTab can
    // later put the calculator or the reports into it.
    auto holder = [](QVBoxLayout *&layout) {
        auto *scroll = new QScrollArea();
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *w = new QWidget();
        layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        scroll->setWidget(w);
        return scroll;
    };
    QWidget *meansPage = holder(m_meansHolder);
    QWidget *reportsPage = holder(m_reportsHolder);

    // Three tabs, starting at the first. onTab knows them by position, 1 for the means test and 2
    // for the reports, so the order of topTabs below must agree with it.
    m_tabs = new KTabController(3, 0, this);
    connect(m_tabs, &KTabController::indexChanged, this, &FeesAdminExemptions::onTab);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.topTabs = QList<KTabEntry>{{QStringLiteral("Exemptions"), listScroll},
                                 {QStringLiteral("Means Test"), meansPage},
                                 {QStringLiteral("DoE Reports"), reportsPage}};
    o.topTabController = m_tabs;
    l->addWidget(new CustomAppBar(QStringLiteral("Fee Exemptions - DoE Compliance"), o, this));
    refreshFilters();

    QPointer<FeesAdminExemptions> self(this);
    // Put off to the event loop's next turn, so the load starts when the constructor has finished
    // and the caller has the page.
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadExemptions(), QStringLiteral("Fee exemptions"));
    });
    // Another school entered with the page open: its exemptions are read (the last school's go).
    ChannelController::onSchoolEntered(this, [self] {
        if (!self)
            return;
        // Done before the load because showList goes on counting m_list while a load is out. With
        // the old school's list dropped, the three counts show a dash until the answer comes;
        // without this step they would show the old school's figures.
        self->forgetForeignList();
        fireAndForget(self->loadExemptions(), QStringLiteral("Fee exemptions"));
    });
}

// The calculator and the reports live only while their tab is shown.
void FeesAdminExemptions::onTab(int index) {
    // The widgets of the tabs left behind go first, then the one for the tab entered is made. The
    // tests count on each member reading null once its widget is deleted, as a QPointer does.
    // Entering a tab again therefore starts a new calculator or report section, without what was
    // typed in the last one.
    if (m_meansTest && index != 1)
        delete m_meansTest;
    if (m_reports && index != 2)
        delete m_reports;
    if (index == 1 && !m_meansTest) {
        m_meansTest = new MeansTestCalculator();
        m_meansHolder->addWidget(m_meansTest);
    }
    if (index == 2 && !m_reports) {
        m_reports = new DoEReportsSection();
        m_reportsHolder->addWidget(m_reports);
    }
}

// With Pending and Section 40 chosen this gives {"status":"pending","category":"section_40"}; with
// both rows on All it gives an empty object. That empty object is not null, which lets
// m_shownFilters tell an unfiltered list from no list at all.
Json FeesAdminExemptions::filters() const {
    Json f = Json::object();
    if (m_status != QLatin1String("all"))
        f["status"] = m_status;
    if (m_category != QLatin1String("all"))
        f["category"] = m_category;
    return f;
}

void FeesAdminExemptions::setStatusFilter(const QString &value) {
    // A click on the chip already chosen has just unchecked it, since the button is checkable.
    // refreshFilters checks it again, and no load is needed as the selection is the same.
    if (value == m_status) {
        refreshFilters();
        return;
    }
    m_status = value;
    refreshFilters();
    fireAndForget(loadExemptions(), QStringLiteral("Fee exemptions"));
}

void FeesAdminExemptions::setCategoryFilter(const QString &value) {
    if (value == m_category) {
        refreshFilters();
        return;
    }
    // The value is stored before the load starts, because loadExemptions reads both filters from
    // the members when it is called.
    m_category = value;
    refreshFilters();
    fireAndForget(loadExemptions(), QStringLiteral("Fee exemptions"));
}

// Sets both rows of chips from m_status and m_category, which are the truth; a button's own
// checked state is only its display. This leaves exactly the matching chip of each row checked,
// whatever a click toggled.
void FeesAdminExemptions::refreshFilters() {
    for (QPushButton *b : m_statusChips)
        b->setChecked(b->property("filterValue").toString() == m_status);
    for (QPushButton *b : m_categoryChips)
        b->setChecked(b->property("filterValue").toString() == m_category);
}

// Reads the exemptions for the present filters and shows them. showList runs twice: first with
// m_loading set, for the loading page, then with the outcome. An answer overtaken by a newer load
// returns without touching m_loading, which the newer load still needs and will clear itself.
QCoro::Task<> FeesAdminExemptions::loadExemptions() {
    QPointer<FeesAdminExemptions> alive(this);
    // Overlapping loads: the newest request's answer is kept.
    const int serial = ++m_loadSerial;
    m_loading = true;
    showList();
    // The filters and the sender are taken before the wait, so the answer is judged by what was
    // asked and not by what the page holds when it arrives.
    Json f = filters();
    const SentFor sender = SentFor::now();
    try {
        // The request is given a copy to consume, because f is needed after the answer to record
        // or compare the filters.
        Json asked = f;
        const Json list = co_await services::FeesService::instance().getFeeExemptions(std::move(asked));
        if (!alive || serial != m_loadSerial)
            co_return;
        // Thrown so that the outcome goes through the catch below, where the same test keeps the
        // failure notice from appearing under another school.
        if (!sender.stillHere()) // another school's exemptions are not listed here
            throw std::runtime_error("read for another school");
        // Read into a local list first: one entry that is not an object refuses the whole reply,
        // and m_list is then still the list it was before.
        QList<FeeExemption> read;
        for (const Json &item : list) {
            if (!item.is_object())
                throw FeesException(QStringLiteral("Invalid response format"));
            read << FeeExemption::fromJson(item);
        }
        m_list = read;
        m_shownFilters = f;
        m_listFor = sender;
        m_loadFailed = false;
    } catch (const std::exception &) {
        if (!alive || serial != m_loadSerial)
            co_return;
        // A failed reload under unchanged filters leaves the old list on show with this notice
        // alone. Changing from Pending to Approved and failing is different: {"status":"approved"}
        // is not what m_shownFilters holds, so the list is emptied and showList turns to the Retry
        // page.
        if (sender.stillHere())
            FeeAdminUi::notice(QStringLiteral("Failed to load exemptions"), true);
        m_loadFailed = true;
        if (!m_listFor.stillHere() || m_shownFilters != f) {
            // What is held was read under other filters: it is not this selection's list.
            m_list.clear();
            m_shownFilters = Json();
        }
    }
    m_loading = false;
    showList();
}

// Drops a list read for another session or school and returns true, which tells the callers to go
// no further with an exemption from it. With no list held, or one that still belongs here, it
// changes nothing and returns false. A null m_shownFilters together with m_loadFailed is the state
// showList treats as unread, so both are set before it is called.
bool FeesAdminExemptions::forgetForeignList() {
    if (m_shownFilters.is_null() || m_listFor.stillHere())
        return false;
    m_list.clear();
    m_shownFilters = Json();
    m_listFor = SentFor{};
    m_loadFailed = true;
    showList();
    return true;
}

// Taken from the labels, so these are the figures on the screen; a dash does not parse as a number
// and comes back as 0.
QList<int> FeesAdminExemptions::counts() const {
    return {m_pending->text().toInt(), m_approved->text().toInt(), m_active->text().toInt()};
}

// Rows still held open by a spacer have no card and are left out, so a position in this list can
// be lower than the row number.
QList<QWidget *> FeesAdminExemptions::cards() const {
    QList<QWidget *> out;
    for (int row = 0; row < m_cardsBuilt; ++row)
        if (QWidget *card = cardAt(row))
            out << card;
    return out;
}

// The layout of one block of rows, or null when there is no such block yet; buildCards relies on
// that null to know that a new block is due. The cast holds because blocks from
// CardBlocks::newBlock are what is put into m_rowsLayout.
QVBoxLayout *FeesAdminExemptions::blockLayout(int block) const {
    QLayoutItem *item = block < m_rowsLayout->count() ? m_rowsLayout->itemAt(block) : nullptr;
    QWidget *w = item ? item->widget() : nullptr;
    return w ? static_cast<QVBoxLayout *>(w->layout()) : nullptr;
}

// Were kCardBatch 10, row 23 would be item 3 of block 2. The division works only while every block
// but the last is full and each row is exactly one item, which is why a card still to come has a
// spacer in its place. For such a row, or one past the end, the result is null.
QWidget *FeesAdminExemptions::cardAt(int row) const {
    QVBoxLayout *column = blockLayout(row / kCardBatch);
    QLayoutItem *item = column ? column->itemAt(row % kCardBatch) : nullptr;
    return item ? item->widget() : nullptr;
}

// The card in the place kept for it.
void FeesAdminExemptions::putCard(int row, QWidget *card) {
    // The row must already have its item, the spacer placeCards left. It is taken out and the card
    // put in at the same index, so the rows after it keep their positions; inserting without
    // removing would shift them all by one.
    QVBoxLayout *column = blockLayout(row / kCardBatch);
    delete column->takeAt(row % kCardBatch);
    column->insertWidget(row % kCardBatch, card);
}

// A card built into a list already shown joins the Tab order at the window's end: it goes after
// the card above it (or before the one below), its Download Certificate after it.
void FeesAdminExemptions::orderCard(int row) {
    using namespace fees_admin_exemptions_detail;
    QWidget *card = cardAt(row);
    if (!card)
        return;
    // cardAt gives null for a row whose card is still due, so the search walks past it to the
    // nearest card that exists.
    QWidget *above = nullptr;
    for (int r = row - 1; r >= 0 && !above; --r)
        above = cardAt(r);
    if (above) {
        QWidget::setTabOrder(lastControlOf(above), card);
    } else {
        QWidget *below = nullptr;
        for (int r = row + 1; r < m_cardsBuilt && !below; ++r)
            below = cardAt(r);
        if (below)
            LayoutReset::tabBefore({card}, below);
    }
    // Needed after the step above as well: it placed the card alone, and without this its Download
    // Certificate would keep whatever place in the Tab order it had, away from its card.
    if (QWidget *last = lastControlOf(card); last != card)
        QWidget::setTabOrder(card, last);
}

bool FeesAdminExemptions::isShowingEmpty() const { return m_listStack->currentIndex() == 1; }

// Remembers which card had the keyboard, on itself or on its button, and moves the focus to the
// stack before the cards are hidden. When the focus is not among the rows m_heldCard is left as it
// was: during a load the second showList finds the focus on the stack, and the card noted by the
// first one must survive until then.
void FeesAdminExemptions::holdCardFocus() {
    QWidget *had = window()->focusWidget();
    if (!had || !m_rows->isAncestorOf(had))
        return;
    for (int i = 0; i < m_cardsBuilt; ++i) {
        QWidget *card = cardAt(i);
        if (card && (card == had || card->isAncestorOf(had))) {
            m_heldCard = HeldCard{card->property("exemptionId").toLongLong(), i};
            m_listStack->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void FeesAdminExemptions::returnCardFocus() {
    // Taken and cleared in one step, so a card is returned to once and an early return leaves
    // nothing behind for a later drawing.
    const std::optional<HeldCard> held = std::exchange(m_heldCard, std::nullopt);
    // Not when the keyboard has gone on elsewhere meanwhile.
    if (!held || window()->focusWidget() != m_listStack)
        return;
    // The exemption is looked for by its id, so it is found even when its card was rebuilt or
    // moved. Failing that the place counts: held at row 4 with three cards left, min(4, 2) gives
    // the last card. With no cards at all the keyboard goes to Refresh.
    const QList<QWidget *> cards = this->cards();
    QWidget *to = nullptr;
    for (QWidget *card : cards)
        if (card->property("exemptionId").toLongLong() == held->id)
            to = card;
    // The exemption gone from this selection (approved under "Pending"): the card in its place.
    if (!to && !cards.isEmpty())
        to = cards.value(std::min<int>(held->row, int(cards.size()) - 1));
    if (!to)
        to = findChild<QPushButton *>(QStringLiteral("exemptionsRefresh"));
    if (to)
        to->setFocus(Qt::OtherFocusReason);
}

// Draws the page from m_list, m_loading, m_loadFailed and m_shownFilters, and is called after any
// of them changes. The focus is noted first, since turning the stack to another page hides the
// card that has it.
void FeesAdminExemptions::showList() {
    holdCardFocus();
    int pending = 0, approved = 0, active = 0;
    for (const FeeExemption &e : m_list) {
        // Each test adds 0 or 1 on its own, so the three figures need not add up to the length of
        // the list; a rejected exemption, for one, is in neither of the first two.
        pending += e.status == QLatin1String("pending");
        approved += e.status == QLatin1String("approved");
        active += e.isActive();
    }
    // Nothing read for these filters: no counts of 0 and not "No exemptions found".
    const bool unread = m_loadFailed && m_shownFilters.is_null();
    m_pending->setText(unread ? QStringLiteral("-") : QString::number(pending));
    m_approved->setText(unread ? QStringLiteral("-") : QString::number(approved));
    m_active->setText(unread ? QStringLiteral("-") : QString::number(active));
    // Returns with the cards still in their blocks behind the loading page, so that placeCards can
    // use them again when the answer comes. The held focus waits as well.
    if (m_loading) {
        m_listStack->setCurrentIndex(0);
        return;
    }
    if (unread) {
        // Rows still due belong to the list just dropped. Clearing them and raising the serial
        // makes a build already queued return without doing anything.
        m_rowsDue.clear();
        ++m_dueSerial;
        LayoutReset::clear(m_rowsLayout);
        m_cardsBuilt = 0;
        m_listStack->setCurrentIndex(3);
        m_heldCard.reset(); // Retry is the next control from here
        return;
    }
    // The rows are placed while the stack still shows another page, then the page is turned.
    // returnCardFocus comes last because a card can take the keyboard only once its page is
    // showing.
    placeCards();
    m_listStack->setCurrentIndex(m_list.isEmpty() ? 1 : 2);
    m_fill->queue();
    returnCardFocus();
}

// The list drawn anew (a save, a delete, Refresh) keeps the card of every exemption that reads
// as before, in the row the new list gives it; the others are built a batch at a time with the
// window free between batches, their rows held open meanwhile. As many rows as were shown are
// listed again (and the one that had the keyboard), so the list stays where it was scrolled to:
// every card shown was built again, holding the window for seconds after a long scroll.
void FeesAdminExemptions::placeCards() {
    using namespace fees_admin_exemptions_detail;
    // The due rows are numbers into the previous drawing. They are forgotten, and the new serial
    // stops a buildDueCards that is already queued for them.
    m_rowsDue.clear();
    const int serial = ++m_dueSerial;
    // Were kCardBatch 10, with 30 rows laid out and a new list of 25, this would be 30 and then be
    // cut to 25; with nothing laid out it would start at 10. The cut to the list's length keeps
    // every m_list[row] below in range.
    int wanted = std::max(kCardBatch, m_cardsBuilt);
    if (m_heldCard)
        wanted = std::max(wanted, m_heldCard->row + 1);
    wanted = std::min<int>(wanted, int(m_list.size()));

    // The cards shown, by what they show, and each row's height (kept for a row still to come).
    struct Shown {
        QWidget *card;
        int row;
    };
    // A list under each key, since two exemptions could read exactly alike; takeFirst further down
    // then gives each of them a card of its own.
    QHash<QString, QList<Shown>> shown;
    QList<int> heights;
    QList<QWidget *> blocks;
    for (int b = 0; b < m_rowsLayout->count(); ++b) {
        QVBoxLayout *column = blockLayout(b);
        if (!column)
            continue;
        blocks << column->parentWidget();
        // The layouts are switched off while their items move, so they are not worked out again
        // for each card taken or added. They are switched on again near the end.
        column->setEnabled(false);
        for (int i = 0; i < column->count(); ++i) {
            QLayoutItem *item = column->itemAt(i);
            if (QWidget *card = item->widget()) {
                // The number of heights gathered so far is the card's old row, as cards and
                // spacers both add one height. A spacer's height is kept too, so a row not yet
                // built holds its space through another drawing.
                shown[card->property("exemptionKey").toString()] << Shown{card, int(heights.size())};
                heights << card->height();
            } else {
                heights << item->sizeHint().height();
            }
        }
        // Deletes the layout items and not the widgets: a QWidgetItem does not own its widget.
        while (QLayoutItem *item = column->takeAt(column->count() - 1))
            delete item; // the cards stay on their block, to be placed again or to go
    }
    m_rowsLayout->setEnabled(false);
    QList<QWidget *> placed(wanted, nullptr);
    QList<int> before(wanted, -1); // the row each kept card had
    for (int row = 0; row < wanted; ++row) {
        // Matched by content and not by id or row, so an exemption that changed in any way gets a
        // new card, while an unchanged one keeps its card wherever the new list puts it.
        QList<Shown> &same = shown[cardKey(m_list[row])];
        if (!same.isEmpty()) {
            const Shown kept = same.takeFirst();
            placed[row] = kept.card;
            before[row] = kept.row;
        }
    }
    // The blocks the rows need: the first ones kept, more added, the rest go once emptied.
    const int needed = (wanted + kCardBatch - 1) / kCardBatch;
    // The count of blocks is rounded up: with a batch of 10, 25 rows need (25 + 9) / 10 = 3 blocks
    // and 0 rows need none. A new block joins m_rowsLayout and the list together, which keeps the
    // indexes of the two equal for the removal below.
    while (blocks.size() < needed) {
        QWidget *block = CardBlocks::newBlock(m_rowsLayout->spacing());
        m_rowsLayout->addWidget(block);
        blocks << block;
    }
    int built = 0;
    const auto build = [&](int row) {
        placed[row] = buildExemptionCard(m_list[row]);
        ++built;
    };
    // Built ahead of its turn so that returnCardFocus finds a card at that row, even when it is
    // far down the list. It counts towards this turn's batch.
    if (m_heldCard && m_heldCard->row < wanted && !placed[m_heldCard->row])
        build(m_heldCard->row); // the keyboard goes back to it
    // Heights of 100 and 140 give 120 for a row that had no height before; with no rows drawn yet
    // 120 is also the starting guess.
    int averageHeight = 0;
    for (int h : std::as_const(heights))
        averageHeight += h;
    averageHeight = heights.isEmpty() ? 120 : averageHeight / int(heights.size());
    // Adds one item for each row in order: a kept card, a new card while this turn's batch lasts,
    // or a spacer of the row's former height with the row noted as due. An item left out here
    // would put every later row of its block at the wrong index.
    for (int row = 0; row < wanted; ++row) {
        if (!placed[row] && built < kCardBatch)
            build(row);
        auto *column = static_cast<QVBoxLayout *>(blocks[row / kCardBatch]->layout());
        if (placed[row]) {
            column->addWidget(placed[row]);
            placed[row]->setVisible(true); // moved from another block, it was hidden
        } else {
            const int height = row < heights.size() && heights[row] > 0 ? heights[row] : averageHeight;
            column->addSpacerItem(new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed));
            m_rowsDue << row;
        }
    }
    // The cards of exemptions no longer listed as they were.
    QWidget *focus = window()->focusWidget();
    const auto drop = [&](QWidget *old) {
        // Hidden with the keyboard on it, its card would hand it to whatever Qt finds next.
        if (focus && (old == focus || old->isAncestorOf(focus)))
            KitKeyboard::parkOn(m_rows);
        // Hidden, not taken off the page: taking a widget off walks the window's whole Tab chain.
        old->hide();
        old->deleteLater();
    };
    // What is left under the keys are the cards that no row of the new list claimed.
    for (const QList<Shown> &left : std::as_const(shown))
        for (const Shown &old : left)
            drop(old.card);
    // From the last block backwards, so that taking one out does not move those still to be taken.
    // It must follow the placing above: the kept cards have by then moved to other blocks and do
    // not go with the old one.
    for (int b = int(blocks.size()) - 1; b >= needed; --b) {
        delete m_rowsLayout->takeAt(b);
        drop(blocks[b]);
    }
    for (QWidget *block : std::as_const(blocks))
        if (QLayout *column = block->layout()) {
            column->setEnabled(true);
            column->invalidate();
        }
    m_rowsLayout->setEnabled(true);
    m_rowsLayout->invalidate();
    m_cardsBuilt = wanted;
    // The Tab order: a card built now, or kept but not after the card it followed, goes after
    // the card above it.
    for (int row = 0; row < wanted; ++row) {
        // A row still held by a spacer is skipped; buildDueCards orders its card when it is made.
        if (!placed[row])
            continue;
        // With former rows of -1, 0, 1 the first card is new and is ordered, the second is ordered
        // since the one above it is new, and the third is left alone as 1 follows 0. A long
        // unchanged list thus needs no changes to the Tab order.
        const bool inOrder = before[row] >= 0 && (row == 0 ? true : before[row - 1] >= 0 && before[row] == before[row - 1] + 1);
        if (!inOrder)
            orderCard(row);
    }
    // The page is the timer's context, so the call is dropped if the page is destroyed first.
    if (!m_rowsDue.isEmpty())
        QTimer::singleShot(0, this, [this, serial] { buildDueCards(serial); });
}

// Fills in one batch of the rows held open, then queues itself for the rest, so that clicks and
// painting get their turn in between. Rows are taken from the front, where placeCards put the
// lowest numbers, so the list fills from the top.
void FeesAdminExemptions::buildDueCards(int serial) {
    if (serial != m_dueSerial)
        return; // the list was drawn anew since
    for (int built = 0; built < kCardBatch && !m_rowsDue.isEmpty(); ++built) {
        const int row = m_rowsDue.takeFirst();
        putCard(row, buildExemptionCard(m_list[row]));
        orderCard(row);
    }
    if (!m_rowsDue.isEmpty())
        QTimer::singleShot(0, this, [this, serial] { buildDueCards(serial); });
}

// Runs on every movement of the scroll bar, so the cheap tests come first. Rows held by spacers
// count as laid out here; buildDueCards brings their cards.
void FeesAdminExemptions::buildMoreCards() {
    if (m_cardsBuilt >= m_list.size() || m_listStack->currentIndex() != 2)
        return;
    if (!BatchScroll::nearEnd(m_listScroll))
        return;
    buildCards(m_cardsBuilt + kCardBatch);
}

// Lays out rows up to but not including `end`, cut to the list's length. Were kCardBatch 10, going
// from 25 to 35 would add rows 25 to 29 to block 2 and then make block 3 with rows 30 to 34.
void FeesAdminExemptions::buildCards(int end) {
    using namespace fees_admin_exemptions_detail;
    end = std::min<int>(int(m_list.size()), end);
    while (m_cardsBuilt < end) {
        const int block = m_cardsBuilt / kCardBatch;
        // A layout is found here only while m_cardsBuilt falls inside a block already begun; at a
        // multiple of kCardBatch the block does not exist yet and the steps below make it.
        if (QVBoxLayout *column = blockLayout(block)) { // the last block has room
            column->addWidget(buildExemptionCard(m_list[m_cardsBuilt]));
            ++m_cardsBuilt;
            continue;
        }
        // A new block, filled before it joins the list: the list lays out once for the batch.
        QWidget *fresh = CardBlocks::newBlock(m_rowsLayout->spacing());
        // Stops at the end of this block or at `end`, whichever is nearer, so a block never takes
        // more than kCardBatch rows.
        const int blockEnd = std::min(end, (block + 1) * kCardBatch);
        for (; m_cardsBuilt < blockEnd; ++m_cardsBuilt)
            fresh->layout()->addWidget(buildExemptionCard(m_list[m_cardsBuilt]));
        m_rowsLayout->addWidget(fresh);
        fresh->show(); // now, not in the next turn: the list's layout counts only what is shown
    }
}

// Makes one card without placing it; the caller adds it to a block and sees to its Tab order where
// needed. The handlers keep their own copy of the exemption, so a card goes on acting on what it
// shows even after m_list is replaced.
QWidget *FeesAdminExemptions::buildExemptionCard(const FeeExemption &e) {
    using namespace fees_admin_exemptions_detail;
    QPointer<FeesAdminExemptions> self(this);
    auto *card = new ClickCard([self, e] {
        if (self)
            self->showExemptionDetails(e);
    });
    card->setObjectName(QStringLiteral("exemptionCard"));
    // The id finds the card again for the keyboard after a reload; the key decides whether the
    // card may be kept at all.
    card->setProperty("exemptionId", e.exemptionId);
    card->setProperty("exemptionKey", cardKey(e));
    const QString name = e.learnerName.isNull() ? QStringLiteral("Learner #") + QString::number(e.learnerId) : e.learnerName;
    // Said with what the card shows, the ACTIVE badge and the value among it, since a screen
    // reader reaches the card alone and none of its labels. The day it runs until is in the name:
    // a family's exemption renewed for the coming year is told from the one it renews.
    const QString until = e.endDate.isNull() ? QString() : QStringLiteral(", valid until ") + ExemptionDetailsDialog::displayDate(e.endDate);
    card->setAccessibleName(name + QStringLiteral(", ") + e.getStatusDisplay() + (e.isActive() ? QStringLiteral(", Active") : QString()) + until);
    card->setAccessibleDescription(QStringList{e.getCategoryDisplay(), e.getExemptionValue()}.join(QStringLiteral(", ")));
    card->setAttribute(Qt::WA_StyledBackground);
    // The rules name the card's object name, so the border and background stay on the card and do
    // not spread to the labels inside it.
    card->setStyleSheet(QStringLiteral("#exemptionCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"
                                       "#exemptionCard:focus { border: 2px solid #3279B6; }"));
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    auto *top = new QHBoxLayout();
    auto *left = new QVBoxLayout();
    auto *nameLabel = FeeAdminUi::text(name, 15, kDark, 700);
    nameLabel->setObjectName(QStringLiteral("exemptionName"));
    left->addWidget(nameLabel);
    left->addWidget(FeeAdminUi::text(e.getCategoryDisplay(), 13, kGrey));
    top->addLayout(left, 1);
    auto *right = new QVBoxLayout();
    auto *badge = FeeAdminUi::chip(e.getStatusDisplay(), statusColour(e.status), Qt::white);
    badge->setObjectName(QStringLiteral("exemptionStatus"));
    right->addWidget(badge, 0, Qt::AlignRight);
    if (e.isActive()) {
        auto *activeBadge = FeeAdminUi::chip(QStringLiteral("ACTIVE"), QColor(0xBB, 0xDE, 0xFB), QColor(0x0D, 0x47, 0xA1));
        activeBadge->setObjectName(QStringLiteral("exemptionActive"));
        right->addWidget(activeBadge, 0, Qt::AlignRight);
    }
    top->addLayout(right);
    col->addLayout(top);
    auto *second = new QHBoxLayout();
    auto *value = new QVBoxLayout();
    value->addWidget(FeeAdminUi::text(QStringLiteral("Exemption Value"), 12, kGrey));
    auto *valueLabel = FeeAdminUi::text(e.getExemptionValue(), 18, kBlue, 700);
    valueLabel->setObjectName(QStringLiteral("exemptionValue"));
    value->addWidget(valueLabel);
    second->addLayout(value, 1);
    if (!e.endDate.isNull()) {
        auto *until = new QVBoxLayout();
        until->addWidget(FeeAdminUi::text(QStringLiteral("Valid Until"), 12, kGrey));
        auto *date = FeeAdminUi::text(ExemptionDetailsDialog::displayDate(e.endDate), 13, kDark, 600);
        date->setObjectName(QStringLiteral("exemptionValidUntil"));
        until->addWidget(date);
        second->addLayout(until);
    }
    col->addLayout(second);
    // The certificate button is given by status alone, not by whether the exemption is active now,
    // so an approved one whose period is over still has it.
    if (e.status == QLatin1String("approved")) {
        auto *line = new QFrame();
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        col->addWidget(line);
        auto *download = new QPushButton(QStringLiteral("Download Certificate"));
        download->setObjectName(QStringLiteral("exemptionDownload"));
        // Names the learner and the end date, since the visible text is the same on every approved
        // card.
        download->setAccessibleName(QStringLiteral("Download Certificate for ") + name + until);
        download->setIcon(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("verified")), QColor(0x38, 0x8E, 0x3C), 18));
        download->setMinimumHeight(36);
        download->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #388E3C; color: #388E3C; border-radius: 8px; background: white; }"
                                               "QPushButton:focus { border: 2px solid #1B5E20; }"));
        connect(download, &QPushButton::clicked, this, [self, e] {
            if (self)
                fireAndForget(self->generateCertificate(e), QStringLiteral("Exemption certificate"));
        });
        col->addWidget(download);
    }
    return card;
}

void FeesAdminExemptions::showExemptionDetails(const FeeExemption &exemption) {
    // Tested first, so an exemption of a school left meanwhile is not opened; the page has by then
    // been redrawn without it.
    if (forgetForeignList())
        return;
    QPointer<FeesAdminExemptions> self(this);
    // Both callbacks are handed to the dialog and may run after the page has gone, so they check
    // for it before they act.
    auto reload = [self] {
        if (self)
            fireAndForget(self->loadExemptions(), QStringLiteral("Fee exemptions"));
    };
    auto certificate = [self, exemption] {
        if (self)
            fireAndForget(self->generateCertificate(exemption), QStringLiteral("Exemption certificate"));
    };
    fireAndForget(ExemptionDetailsDialog::show(exemption, reload, certificate), QStringLiteral("Fee Exemption Details"));
}

// The exemption is taken by value because this is a coroutine: after the first wait a reference
// could point at a list or a card that no longer exists.
QCoro::Task<> FeesAdminExemptions::generateCertificate(FeeExemption exemption) {
    QPointer<FeesAdminExemptions> alive(this);
    const qint64 id = exemption.exemptionId;
    // A second press while the certificate is being made asks for it again and opens it twice.
    if (m_certificatesOut.contains(id) || forgetForeignList())
        co_return;
    // Entered before the first wait, so a second press finds it. Certificates of different
    // exemptions can still be made side by side.
    m_certificatesOut.insert(id);
    // Runs however the coroutine ends, by a return, a failure or the end of the body, so the
    // button works again afterwards. The page may be gone by then, hence the check.
    const auto done = qScopeGuard([alive, id] {
        if (alive)
            alive->m_certificatesOut.remove(id);
    });
    FeeAdminUi::notice(QStringLiteral("Generating certificate..."), false);
    // The certificate is the school's it was asked at: kept in that school's folder, and neither
    // written nor shown once another school is chosen or someone else signs in meanwhile.
    const SentFor sender = SentFor::now();
    try {
        const Json reply = co_await services::FeesService::instance().generateExemptionCertificate(id);
        if (!alive || !sender.stillHere())
            co_return;
        const Json &html = TypeUtil::field(reply, "certificate_html");
        // A reply without the certificate is told apart from one where it has the wrong type: the
        // first may be a refusal with a message of its own, and a refusal already shown is not
        // told twice. The second is thrown to the catch below.
        if (!reply.is_object() || !reply.contains("certificate_html")) {
            // A refused request ends here; say so rather than stay silent.
            if (!FeeAdminReplies::succeeded(reply) && !FeeAdminReplies::refusalShown(reply))
                FeeAdminUi::notice(FeeAdminReplies::messageOr(reply, QStringLiteral("Failed to generate exemption certificate")), true);
            co_return;
        }
        if (!html.is_string())
            throw std::runtime_error("the certificate is not a text");
        const Json &ref = TypeUtil::field(reply, "certificate_reference");
        const QString reference = ref.is_null() ? QString() : TypeUtil::textForm(ref);
        // The folder comes from the school noted when the request was sent, and the reference may
        // be empty when the reply has none.
        const CertificateFile file =
            ExemptionCertificate::write(jsonString(html), reference, id, ExemptionCertificate::documentsFolder(sender.school));
        // An empty path is how the writing reports a failure; thrown here, its text ends up in the
        // failure notice below.
        if (file.path.isEmpty())
            throw std::runtime_error(file.error.toStdString());
        Console::line(QStringLiteral("Exemption certificate written: ") + file.path);
        const bool shown = co_await ExemptionCertificate::open(file.path);
        // Tested again because opening the file was another wait. The file is already written by
        // now, and stays even when nothing more is told here.
        if (!alive || !sender.stillHere())
            co_return;
        FeeAdminUi::notice(QStringLiteral("Certificate generated - Reference: ") + reference, false);
        // Not treated as a failure, since the certificate exists: the notice gives its path so
        // that it can be opened by hand.
        if (!shown)
            FeeAdminUi::notice(QStringLiteral("The certificate was saved to ") + file.path + QStringLiteral(" but no viewer could open it"), true);
    } catch (const std::exception &e) {
        // A failure is told only while the page is open and its school and session are still the
        // ones that asked.
        if (!alive || !sender.stillHere())
            co_return;
        FeeAdminUi::notice(QStringLiteral("Failed to generate certificate: ") + QString::fromUtf8(e.what()), true);
    }
}
