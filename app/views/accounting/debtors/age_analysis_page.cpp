/*
 * Lets the user pick a date, a grade and a minimum balance, asks the shared debtors controller for
 * the matching debtors, and writes the rows and totals into widgets that are built once in the
 * constructor. A filter change stores its value and calls start(), which runs loadData(); that
 * shows the busy page, waits for the controller and ends in rebuild(). rebuild() is the one place
 * that copies the page's state into the widgets, so the state must be set before it is called.
 * Loads may overlap, and a counter lets the newest one alone decide what is shown. The table has
 * no vertical scrolling of its own, so its column widths and height are worked out again after
 * each fill and each resize.
 */
#include "views/accounting/debtors/age_analysis_page.h"

#include <algorithm>
#include <utility>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_debtors_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "models/accounting/accounting_values.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/buttons/k_floating_action_button.h"

namespace age_analysis_page_detail {
const PageRegistry::Add page(QStringLiteral("/accounting_age_analysis"), [](const RouteCtx &) { return new AgeAnalysisPage(); });

// One amount column: key is the field read from both a debtor's row and the totals, column the
// table header, card the label on top. The colour is 0xAARRGGBB and is read with QColor::fromRgba.
struct Column {
    const char *key;
    const char *column;
    const char *card;
    quint32 color;
};
// The amount columns, in order; the cards show the same keys of the totals.
const Column kAmounts[] = {
    {"current_amount", "Current", "Current", 0xFF4CAF50}, {"days_30", "31-60", "31-60 Days", 0xFFFF9800},
    {"days_60", "61-90", "61-90 Days", 0xFFFF5722},       {"days_90", "91-120", "91-120 Days", 0xFFF44336},
    {"days_120_plus", "120+", "120+ Days", 0xFFB71C1C},   {"total_balance", "Total", "Total", 0xFF2196F3},
};

// Takes the guarded pointer by value, so the coroutine keeps its own copy while the picker is
// open. The page may be closed in that time, hence the second check after the wait. No date chosen
// leaves the filter alone and loads nothing.
QCoro::Task<> pickDate(QPointer<AgeAnalysisPage> page) {
    if (!page)
        co_return;
    const QDate today = Clock::now().date();
    const auto d = co_await AccountingUi::pickDate(QDate(2020, 1, 1), page->asAtDate(), today);
    if (page && d)
        page->setAsAtDate(*d);
}
} // namespace age_analysis_page_detail

AgeAnalysisPage::AgeAnalysisPage(QWidget *parent) : QWidget(parent) {
    using namespace age_analysis_page_detail;
    setObjectName(QStringLiteral("AgeAnalysisPage"));
    m_controller = &sharedAccountingController<AccountingDebtorsController>();
    m_asAt = Clock::now().date();
    QPointer<AgeAnalysisPage> self(this);

    // The order of the two pages matters: rebuild() selects index 0 for busy and index 1 for the
    // content.
    m_stack = new QStackedWidget();
    m_stack->addWidget(AccountingUi::busy());
    auto *content = new QWidget();
    auto *cl = new QVBoxLayout(content);
    cl->setContentsMargins(16, 8, 16, 80);
    cl->setSpacing(16);
    m_stack->addWidget(content);

    auto *filters = new QWidget();
    auto *fl = new KFlowLayout(filters, 12, 8);
    m_dateButton = AccountingUi::dateButton(QStringLiteral("As At Date"), QStringLiteral("ageAsAtDate"));
    connect(m_dateButton, &QPushButton::clicked, this, [self] { fireAndForget(pickDate(self), QStringLiteral("as at date")); });
    fl->addWidget(AccountingUi::labelled(QStringLiteral("As At Date"), m_dateButton));
    m_gradeBox = new QComboBox();
    m_gradeBox->setObjectName(QStringLiteral("ageGrade"));
    m_gradeBox->setAccessibleName(QStringLiteral("Grade"));
    m_gradeBox->setFixedWidth(160);
    // The first entry carries an invalid QVariant, which the handler below turns into "no grade".
    // It must stay at index 0, where rebuild() goes when no grade is set.
    m_gradeBox->addItem(QStringLiteral("All Grades"), QVariant());
    m_gradeBox->addItem(QStringLiteral("Grade R"), QStringLiteral("R"));
    for (int g = 1; g <= 12; ++g)
        m_gradeBox->addItem(QStringLiteral("Grade %1").arg(g), QString::number(g));
    // activated comes from the user's choice alone, so the setCurrentIndex in rebuild() does not
    // start another load. Choosing the same grade again does load again.
    connect(m_gradeBox, &QComboBox::activated, this, [self](int i) {
        if (!self)
            return;
        const QVariant v = self->m_gradeBox->itemData(i);
        self->setGrade(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });
    fl->addWidget(AccountingUi::labelled(QStringLiteral("Grade"), m_gradeBox));
    m_min = new QLineEdit();
    m_min->setObjectName(QStringLiteral("ageMinBalance"));
    m_min->setAccessibleName(QStringLiteral("Min Balance"));
    m_min->setPlaceholderText(QStringLiteral("Min Balance (R)"));
    m_min->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_min->setFixedWidth(180);
    connect(m_min, &QLineEdit::returnPressed, this, [self] {
        if (!self)
            return;
        // On Enter, QLineEdit sends returnPressed and then editingFinished. The flag makes the
        // second handler skip that pass; without it, a text such as "abc" would show the error
        // message twice.
        self->m_minSubmitted = true;
        self->applyMinBalance(self->m_min->text());
    });
    // Left without Enter (Refresh, the grade or the date pressed next): a typed amount that is not
    // the one in force is taken too, or the list would load without it and the field be emptied.
    connect(m_min, &QLineEdit::editingFinished, this, [self] {
        // Reads the flag and clears it in one step, so it excuses a single editingFinished and the
        // next departure from the field is checked again.
        if (!self || std::exchange(self->m_minSubmitted, false))
            return; // Enter has just taken it
        const QString text = self->m_min->text();
        // An empty field counts as zero, which is a valid entry; an empty optional means the text
        // could not be read.
        const std::optional<Money> typed = text.trimmed().isEmpty() ? Money() : AccountingValues::typedAmount(text);
        // Compares after the same clamping as applyMinBalance. With no minimum in force a negative
        // amount becomes zero and equals it, so leaving the field starts no load; 1500 typed over
        // a minimum of 1000 does.
        if (!typed || (*typed > Money() ? *typed : Money()) != self->m_minBalance)
            self->applyMinBalance(text);
    });
    auto *minBox = new QWidget();
    auto *ml = new QHBoxLayout(minBox);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->addWidget(AccountingUi::text(QStringLiteral("R "), 14));
    ml->addWidget(m_min);
    fl->addWidget(AccountingUi::labelled(QStringLiteral("Min Balance"), minBox));
    auto *refresh = AccountingUi::textButton(QStringLiteral("Refresh"), 0xe5d5, [self] {
        if (self)
            self->start();
    }, QStringLiteral("ageRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    fl->addWidget(AccountingUi::labelled(QString(), refresh));
    cl->addWidget(filters);

    auto *cards = new QWidget();
    auto *kl = new KFlowLayout(cards, 12, 12);
    for (const Column &c : kAmounts) {
        auto *w = new QWidget();
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(AccountingUi::text(QString::fromLatin1(c.card), 12, 400, QColor(AccountingUi::kMuted)));
        auto *v = AccountingUi::text(QString(), 16, 700, QColor::fromRgba(c.color));
        v->setObjectName(QStringLiteral("ageTotal_") + QString::fromLatin1(c.key));
        l->addWidget(v);
        // The labels are appended in the order of kAmounts; rebuild() pairs m_totals[i] with
        // kAmounts[i].
        m_totals << v;
        QWidget *card = AccountingUi::card(w);
        card->setMinimumWidth(150);
        kl->addWidget(card);
    }
    cl->addWidget(cards);

    // The page is the model's parent because setModel does not take ownership.
    m_model = new QStandardItemModel(this);
    QStringList headers{QStringLiteral("Learner"), QStringLiteral("Grade"), QStringLiteral("Class")};
    for (const Column &c : kAmounts)
        headers << QString::fromLatin1(c.column);
    m_model->setHorizontalHeaderLabels(headers);
    m_table = new QTableView();
    m_table->setObjectName(QStringLiteral("ageTable"));
    m_table->setAccessibleName(QStringLiteral("Debtors"));
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->setTabKeyNavigation(false); // the arrows move over the debtors; Tab goes on to the next control
    // The table is as tall as its rows (fitTableHeight) and the page scrolls as a whole: in a box of
    // its own height a school's debtors scrolled inside it, the window empty beneath it.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Sends the table's resize events through eventFilter(), which fits the columns and the height
    // to the new width.
    m_table->installEventFilter(this);
    cl->addWidget(m_table);
    m_empty = new QWidget();
    m_empty->setObjectName(QStringLiteral("ageEmpty"));
    auto *el = new QVBoxLayout(m_empty);
    el->addWidget(AccountingUi::icon(0xe7fb, 64, QColor(AccountingUi::kGrey)), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(QStringLiteral("No debtors found"), 16, 600), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(QStringLiteral("No outstanding balances for the selected filters"), 13, 400, QColor(AccountingUi::kMuted)), 0,
                  Qt::AlignCenter);
    cl->addWidget(m_empty);
    m_failedNote = AccountingUi::text(QStringLiteral("Could not load the age analysis for these filters. Press Refresh to try again."),
                                      14, 500, QColor(AccountingUi::kRed));
    m_failedNote->setObjectName(QStringLiteral("ageLoadFailed"));
    m_failedNote->setWordWrap(true);
    m_failedNote->hide();
    cl->addWidget(m_failedNote);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_stack};
    auto *fab = new KFloatingActionButton(QStringLiteral("Export"), 0xe2c4, QColor(AccountingUi::kPrimary), [] {
        AccountingUi::snack(QStringLiteral("Export to Excel/PDF - Coming soon"), AccountingUi::kBlue, 4000);
    });
    fab->setObjectName(QStringLiteral("ageExport"));
    fab->setAccessibleName(QStringLiteral("Export"));
    o.floatingActionButton = fab;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new CustomAppBar(QStringLiteral("Age Analysis Report"), o));

    // Either list may announce a change while a load is still running. rebuild() then stays on the
    // busy page, so new rows are not drawn beside old totals.
    connect(&m_controller->ageAnalysis, &Notifier::changed, this, &AgeAnalysisPage::rebuild);
    connect(&m_controller->ageTotals, &Notifier::changed, this, &AgeAnalysisPage::rebuild);
    // Another school selected while the page is open: what it showed was the last school's.
    AccountingUi::reloadAtSchoolSwitch(
        this, m_controller, m_loading, m_failed,
        [this] {
            // With the filters text emptied, a failed load for the new school counts as failed
            // even under unchanged filters. Otherwise the last school's rows would pass as the
            // result.
            m_rowsFilters.clear();
            rebuild();
        },
        [this] { start(); });
    rebuild();
    afterFrame(this, [self] {
        if (self)
            self->start();
    });
}

// The coroutine runs at once up to its first real wait, so the busy page is already selected when
// start() returns.
void AgeAnalysisPage::start() { fireAndForget(loadData(), QStringLiteral("age analysis load")); }

// Loads the debtors for the filters as they stand now. Without a registered controller it returns
// before touching any state.
QCoro::Task<> AgeAnalysisPage::loadData() {
    QPointer alive(this);
    auto *c = Di::tryFind<AccountingDebtorsController>();
    if (!c)
        co_return;
    // Each load remembers its own number. If load 1 is still waiting when load 2 starts, load 1
    // finds 1 against 2 on its return and leaves the flags and rows to load 2.
    const quint64 asked = ++m_loadsAsked;
    const QString filters = this->filters();
    m_loading = true;
    rebuild();
    // No grade goes out as a null Json and no minimum as an empty optional, so a zero balance is
    // not passed on as a filter.
    const Json grade = m_grade ? Json(*m_grade) : Json();
    std::optional<Money> min;
    if (m_minBalance > Money())
        min = m_minBalance;
    const bool loaded = co_await c->loadAgeAnalysis(m_asAt.toString(QStringLiteral("yyyy-MM-dd")), grade, min);
    if (!alive || asked != m_loadsAsked)
        co_return; // gone, or newer filters are loading: their end clears the flag
    m_loading = false;
    // A failed load keeps the rows of the filters they were loaded for; under other filters they
    // would be read as these filters' debtors.
    if (loaded)
        m_rowsFilters = filters;
    // If grade 5 is on show and a refresh fails, the filters still match and its rows stay. If
    // grade 6 is then chosen and fails, they differ, and the page shows dashes and the failure
    // note.
    m_failed = !loaded && m_rowsFilters != filters;
    rebuild();
}

// Joins date, grade and minimum into one text that is compared for equality. "*" stands for all
// grades and is none of the values in the grade box, so it cannot be taken for a grade.
QString AgeAnalysisPage::filters() const {
    return m_asAt.toString(Qt::ISODate) + QLatin1Char('|') + m_grade.value_or(QStringLiteral("*")) + QLatin1Char('|') +
           m_minBalance.wireText();
}

void AgeAnalysisPage::setAsAtDate(QDate d) {
    m_asAt = d;
    start();
}
void AgeAnalysisPage::setGrade(std::optional<QString> grade) {
    m_grade = std::move(grade);
    start();
}
// Shared by Enter and by leaving the field. Unreadable text returns before start(), so the field
// keeps what was typed for correction and the rows stay.
void AgeAnalysisPage::applyMinBalance(const QString &text) {
    const std::optional<Money> m = text.trimmed().isEmpty() ? Money() : AccountingValues::typedAmount(text);
    if (!m) {
        AccountingUi::snack(QStringLiteral("Enter an amount such as 1500.00"), AccountingUi::kRed, 4000);
        return;
    }
    // A negative amount becomes zero, which means no minimum; rebuild() then empties the field.
    m_minBalance = *m > Money() ? *m : Money();
    start();
}

// Draws the current state from scratch, and may be called at any time. While loading, or once the
// controller is gone, it selects the busy page and leaves the other widgets as they were.
void AgeAnalysisPage::rebuild() {
    using namespace age_analysis_page_detail;
    if (m_loading || !m_controller) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(1);
    AccountingUi::showDate(m_dateButton, m_asAt);
    // A grade that the box does not hold gives -1 and falls back to "All Grades" on display;
    // m_grade itself is not changed.
    const int g = m_grade ? m_gradeBox->findData(*m_grade) : 0;
    m_gradeBox->setCurrentIndex(g < 0 ? 0 : g);
    // Shows the minimum in force, replacing any text not yet applied. setText sends neither
    // returnPressed nor editingFinished, so this cannot start a load.
    m_min->setText(m_minBalance > Money() ? m_minBalance.wireText() : QString());
    const Json totals = m_failed ? Json::object() : m_controller->ageTotals.get();
    for (int i = 0; i < m_totals.size(); ++i)
        m_totals[i]->setText(m_failed ? QStringLiteral("-") : AccountingValues::rand(TypeUtil::field(totals, kAmounts[i].key)));

    const Json rows = m_failed ? Json::array() : m_controller->ageAnalysis.get();
    // Removing the rows keeps the column headers, which are set once in the constructor.
    m_model->removeRows(0, m_model->rowCount());
    for (const Json &r : rows) {
        QList<QStandardItem *> items;
        auto *name = new QStandardItem(TypeUtil::textOrNull(TypeUtil::field(r, "learner_name"))); // empty when missing
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        items << name;
        for (const char *k : {"grade", "class_name"}) {
            const Json &v = TypeUtil::field(r, k);
            items << new QStandardItem(v.is_null() ? QStringLiteral("-") : TypeUtil::textForm(v));
        }
        for (const Column &c : kAmounts) {
            const Money m = AccountingValues::amount(TypeUtil::field(r, c.key));
            const bool total = QLatin1String(c.key) == QLatin1String("total_balance");
            // An age column with nothing in it shows a grey dash, while the total is written as an
            // amount even at zero. A debtor with 0 current and 250 in 31-60 days reads "-" and
            // then the amount, with 250 again under Total.
            auto *item = new QStandardItem(!total && m.isZero() ? QStringLiteral("-") : AccountingValues::rand(m));
            item->setForeground(!total && m.isZero() ? QColor(AccountingUi::kGrey) : QColor::fromRgba(c.color));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (total)
                item->setFont(bold);
            items << item;
        }
        m_model->appendRow(items);
    }
    const bool empty = rows.empty();
    m_table->setVisible(!empty);
    m_empty->setVisible(empty && !m_failed);
    m_failedNote->setVisible(m_failed);
    if (!empty) {
        m_table->resizeColumnsToContents();
        // The name column's own width must be noted before fitColumnWidths() stretches it. Taken
        // afterwards, the stretched width would become the minimum and the column could not shrink
        // with the window.
        m_nameWidth = m_table->columnWidth(0);
        fitColumnWidths();
        fitTableHeight();
    }
}

void AgeAnalysisPage::fitColumnWidths() {
    // Each column is as wide as its texts and the learner's name takes the room left, so the columns
    // span the table as its header does. Wider than the table, they keep their texts' widths and
    // scroll sideways.
    const int others = m_table->horizontalHeader()->length() - m_table->columnWidth(0);
    // With a table 1000 wide, a frame of 1 and the other columns at 700, the room is 298. A name
    // needing 180 gets 298; one needing 350 keeps 350 and the table scrolls sideways.
    const int room = m_table->width() - 2 * m_table->frameWidth() - others;
    const int width = std::max(m_nameWidth, room);
    if (m_table->columnWidth(0) != width)
        m_table->setColumnWidth(0, width);
}

// Call it after fitColumnWidths(), since the total column width decides whether the sideways
// scroll bar needs room.
void AgeAnalysisPage::fitTableHeight() {
    int height = m_table->horizontalHeader()->sizeHint().height() + 2 * m_table->frameWidth();
    for (int r = 0; r < m_model->rowCount(); ++r)
        height += m_table->rowHeight(r);
    // Columns wider than the table scroll sideways; their scroll bar takes room below the rows.
    const int columns = m_table->horizontalHeader()->length();
    if (columns > m_table->width() - 2 * m_table->frameWidth())
        height += m_table->horizontalScrollBar()->sizeHint().height();
    // setFixedHeight resizes the table and so leads back here through eventFilter(). Doing nothing
    // when the height already fits ends that round. The minimum is compared too, because a height
    // that matches by chance is not yet fixed.
    if (m_table->height() != height || m_table->minimumHeight() != height)
        m_table->setFixedHeight(height);
}

bool AgeAnalysisPage::eventFilter(QObject *watched, QEvent *event) {
    // Without rows the table is hidden and there are no texts to fit, so the event is simply
    // passed on. It is never swallowed here, and the table still handles it.
    if (watched == m_table && event->type() == QEvent::Resize && m_model->rowCount() > 0) {
        fitColumnWidths();
        fitTableHeight(); // a narrower window may now need the sideways scroll bar, or no longer
    }
    return QWidget::eventFilter(watched, event);
}
