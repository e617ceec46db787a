/*
 * Takes a bank statement through four steps: read the file, tick lines, match them to outstanding
 * invoices, list the matches; no payment is recorded. Lines travel as indexes into the statement:
 * m_shown passes the filters, while m_selection, with m_selected as its lookup set, is ticked.
 * Handlers change this state and then call refresh, which redraws the steps. Matching fetches the
 * invoices, works on another thread, and is dropped if a newer run has begun. Each card list runs
 * parallel to its match list, so one row number addresses both.
 */
#include "views/fee_imports/fees_bank_import_page.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "routes/page_registry.h"
#include "services/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/tables/table_values.h"
#include "views/fee_imports/import_wizard_frame.h"
#include "views/fee_reports/fee_card_list.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace fees_bank_import_page_detail {
// Registered while static objects are initialised, before any route is opened. Each call of the
// factory builds a new page, so no statement carries over from one visit to the next.
const PageRegistry::Add page(QStringLiteral("/fees_bank_import"), [](const RouteCtx &) { return new FeesBankImportPage(); });

// The wizard's colours by their short names, within this file's helpers only.
using ImportWizard::Colours::kAmber;
using ImportWizard::Colours::kBlue;
using ImportWizard::Colours::kDark;
using ImportWizard::Colours::kGreen;
using ImportWizard::Colours::kGrey;
using ImportWizard::Colours::kRed;

QColor confidenceColor(const QString &c) {
    if (c == QLatin1String("exact"))
        return kGreen;
    if (c == QLatin1String("high"))
        return kBlue;
    if (c == QLatin1String("medium"))
        return kAmber;
    if (c == QLatin1String("low"))
        return kRed;
    // Other values, "none" among them, get a pale grey. fromRgba takes its alpha from the top
    // byte, here FF, so the colour is opaque.
    return QColor::fromRgba(0xFFF2F2F2);
}

// A statement date: typed part by part, or picked on the calendar its arrow opens; Enter or Space
// opens that calendar too, as the kit's date fields do (Qt's field takes no key for it).
class StatementDateEdit : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    // The keypad modifier is let through because Enter on the number pad carries it. With Shift,
    // Ctrl or Alt the key goes to Qt's own handling.
    void keyPressEvent(QKeyEvent *e) override {
        const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
        const bool opens = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
        if (plain && opens && calendarPopup() && !isReadOnly()) {
            e->accept();
            // Repeats from a held key are swallowed without opening anything, so holding Enter
            // does not open the calendar again and again.
            if (!e->isAutoRepeat())
                openCalendar();
            return;
        }
        QDateEdit::keyPressEvent(e);
    }

private:
    // Opened as a press on the field's arrow opens it: the same calendar, placed and answered the
    // same way. Nothing when the style draws no arrow there (a press elsewhere would step the date).
    void openCalendar() {
        // Qt draws a date field with a calendar popup as a combo box, so the arrow has to be
        // looked up with a combo box option.
        QStyleOptionComboBox opt;
        opt.initFrom(this);
        opt.editable = true;
        opt.subControls = QStyle::SC_All;
        const QPoint at = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this).center();
        if (style()->hitTestComplexControl(QStyle::CC_ComboBox, &opt, at, this) != QStyle::SC_ComboBoxArrow)
            return;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(mapToGlobal(at)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The base class handler is called directly with an event on the stack, so Qt's own code
        // opens the popup and no event is queued.
        QDateEdit::mousePressEvent(&press);
    }
};

QString dmy(const QDate &d) { return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year()); }

// Amounts added up in Money, which refuses a sum beyond what an amount holds (a junk file of
// huge amounts would otherwise wrap around in the cents).
std::optional<qint64> sumCents(const QList<Money> &amounts) {
    Money sum;
    try {
        for (const Money &m : amounts)
            sum += m;
    } catch (const MoneyRangeError &) {
        // No value means the sum did not fit, which differs from an empty list, whose sum is 0
        // cents. totalText turns the first into words and the second into an amount.
        return std::nullopt;
    }
    return sum.cents();
}

QString totalText(const std::optional<qint64> &cents) { return cents ? ImportWizard::rand(Money::fromCents(*cents)) : QStringLiteral("too large to add up"); }

// Reads only the transaction, so the invoice number and learner must already have been filled in
// by PaymentMatcher::matched.
FeeCard matchedCard(const BankMatchRow &r) {
    FeeCard c;
    c.accent = kGreen;
    const BankTransaction &t = r.transaction;
    FeeCardLine l1;
    l1.left = {t.description.isEmpty() ? QStringLiteral("(no description)") : t.description, kDark, 14, true};
    l1.left.icon = MaterialIcons::checkCircle;
    l1.left.iconColor = ImportWizard::iconShade(kGreen);
    l1.right = {t.invoiceNumber.isEmpty() ? QStringLiteral("Invoice Match") : t.invoiceNumber, kDark, 14, true};
    l1.right.icon = MaterialIcons::byName(QStringLiteral("arrow_forward")); // the payment goes to this invoice
    l1.right.iconColor = kGrey;
    FeeCardLine l2;
    l2.left = {ImportWizard::rand(t.amount) + QStringLiteral(" • ") + t.transactionDate, kGrey, 12};
    l2.right = {t.learnerName, kGrey, 12};
    l2.rightChips << FeeCardChip{t.confidenceDisplay(), confidenceColor(t.matchConfidence), Qt::white, true};
    c.lines << l1 << l2;
    c.action = {.icon = MaterialIcons::edit, .color = kBlue, .toolTip = QStringLiteral("Change the match")};
    return c;
}

// The matched payments as step 4 lists them: nothing to change there.
QList<FeeCard> withoutActions(QList<FeeCard> cards) {
    // The list came in by value, so clearing the actions changes a copy and the cards of step 3
    // keep their edit button.
    for (FeeCard &c : cards)
        c.action = {};
    return cards;
}

// Differs from a matched card in its action: a labelled button in place of an icon. Both report
// through actionPressed and open the same dialog.
FeeCard unmatchedCard(const BankMatchRow &r) {
    FeeCard c;
    c.accent = kAmber;
    const BankTransaction &t = r.transaction;
    FeeCardLine l1;
    l1.left = {t.description.isEmpty() ? QStringLiteral("(no description)") : t.description, kDark, 14, true};
    l1.left.icon = MaterialIcons::byName(QStringLiteral("help_outline"));
    l1.left.iconColor = ImportWizard::iconShade(kAmber);
    FeeCardLine l2;
    l2.left = {t.transactionDate + QStringLiteral(" • ") + ImportWizard::rand(t.amount), kGreen, 12, true};
    // Without a reference the place stays blank instead of showing a bare "Ref: ".
    l2.right = {t.reference.isEmpty() ? QString() : QStringLiteral("Ref: ") + t.reference, kGrey, 12};
    c.lines << l1 << l2;
    c.action = {.label = QStringLiteral("Match Manually"), .color = kBlue};
    return c;
}

// What the worker hands back in one piece. matched[i] belongs to matchedCards[i], and likewise for
// the unmatched. The matcher travels along because each row's invoice number is an index into that
// matcher's own list.
struct MatchOutcome {
    std::shared_ptr<const PaymentMatcher> matcher;
    QList<BankMatchRow> matched;
    QList<BankMatchRow> unmatched;
    QList<FeeCard> matchedCards;
    QList<FeeCard> unmatchedCards;
};

// Builds the invoice index, matches every ticked line and makes the lists' cards (on a worker: a
// statement has thousands of large records, each matched one copied once, straight into its list).
MatchOutcome matchAll(const Json &rows, const BankStatement &file, const QList<int> &lines) {
    // Works from its arguments alone and touches no page member, since it runs outside the
    // window's thread.
    const QList<StatementLine> &statement = file.lines;
    QList<OutstandingInvoice> invoices;
    invoices.reserve(qsizetype(rows.size()));
    // Entries that are not objects are skipped, so an invoice's index counts objects only: in
    // [object, null, object] the last one becomes invoice 1, not 2.
    for (const Json &row : rows)
        if (row.is_object())
            invoices << OutstandingInvoice::fromRow(row);
    MatchOutcome out;
    auto m = std::make_shared<PaymentMatcher>(std::move(invoices));
    QList<PaymentMatcher::Match> matches;
    matches.reserve(lines.size());
    // The first pass only matches and counts, so that both lists can be reserved exactly: 5 lines
    // with 3 found reserve 3 and 2, and no row is moved by a growing list.
    qsizetype found = 0;
    for (int line : lines) {
        matches << m->match(statement[line]);
        found += matches.last().invoice >= 0;
    }
    out.matched.reserve(found);
    out.unmatched.reserve(lines.size() - found);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const PaymentMatcher::Match &match = matches[i];
        // The row is created in its final list and filled there through the reference, which holds
        // because nothing else is appended before the next pass.
        BankMatchRow &row = (match.invoice >= 0 ? out.matched : out.unmatched).emplaceBack();
        row.line = lines[i];
        row.transaction = statement[lines[i]].transaction();
        if (match.invoice >= 0) {
            row.invoice = match.invoice;
            // The method recorded follows from the confidence: "exact" stands for a match by
            // reference, any other level for one by amount and name.
            row.transaction = m->matched(row.transaction, match.invoice, match.confidence,
                                         match.confidence == QLatin1String("exact") ? QStringLiteral("reference") : QStringLiteral("amount_name"));
        } else {
            row.transaction.matchConfidence = QStringLiteral("none");
        }
    }
    // From here on the matcher is shared as const, so the page and an open dialog can both read it
    // without changing it.
    out.matcher = m;
    out.matchedCards.reserve(out.matched.size());
    for (const BankMatchRow &r : out.matched)
        out.matchedCards << matchedCard(r);
    out.unmatchedCards.reserve(out.unmatched.size());
    for (const BankMatchRow &r : out.unmatched)
        out.unmatchedCards << unmatchedCard(r);
    return out;
}
} // namespace fees_bank_import_page_detail

// Holds no rows of its own: it reads the page's shown lines, statement and ticks at the moment the
// view asks. The page must therefore call reset after changing its shown lines and ticksChanged
// after changing ticks, or the table keeps showing the old state.
class BankRowsModel : public QAbstractTableModel {
public:
    explicit BankRowsModel(FeesBankImportPage *page) : QAbstractTableModel(page), m_page(page) {}
    void reset() {
        // Nothing stands between the two calls because the page has already swapped its list; they
        // only make the view drop its indexes and read again.
        beginResetModel();
        endResetModel();
    }
    void ticksChanged() {
        // Without rows the last index would be row -1, hence the test. Only the tick column and
        // its role are announced, so the view need not read the texts again.
        if (rowCount({}) > 0)
            emit dataChanged(index(0, 0), index(rowCount({}) - 1, 0), {Qt::CheckStateRole});
    }
    // A table has no children, so a valid parent has 0 rows; otherwise the model would look like a
    // tree.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_page->shownLines().size()); }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 5; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char *const names[] = {"", "Date", "Description", "Reference", "Amount"};
        return QString::fromLatin1(names[section]);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }
    QVariant data(const QModelIndex &index, int role) const override {
        // A row outside the list yields -1 and so an empty value, which also covers an invalid
        // index, whose row is -1.
        const int line = m_page->shownLines().value(index.row(), -1);
        if (line < 0)
            return {};
        const StatementLine &t = m_page->statement().lines[line];
        if (index.column() == 0 && role == Qt::CheckStateRole)
            return m_page->isTicked(line) ? Qt::Checked : Qt::Unchecked;
        // The tick box shows no text, so a screen reader is given the statement line's own row
        // number rather than its place in the filtered table.
        if (index.column() == 0 && role == Qt::AccessibleTextRole)
            return QStringLiteral("Process row %1").arg(t.row);
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            switch (index.column()) {
            case 1: return TableValues::isoText(t.date);
            case 2: return t.description.toString();
            case 3: return t.reference.toString();
            case 4: return ImportWizard::rand(t.amount);
            default: return {};
            }
        }
        // Only amounts below zero are red; zero counts with the incoming ones and is green.
        if (index.column() == 4 && role == Qt::ForegroundRole)
            return t.amount.isNegative() ? QColor(0xC6, 0x28, 0x28) : fees_bank_import_page_detail::kGreen;
        if (index.column() == 4 && role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override {
        if (index.column() != 0 || role != Qt::CheckStateRole)
            return false;
        // The table row is passed on as it is, and setTicked turns it into a statement line. The
        // change signal comes from there through ticksChanged, so none is sent here.
        m_page->setTicked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }

private:
    FeesBankImportPage *m_page;
};

// The chosen text itself is what setBank stores and the line filter receives, so renaming an entry
// changes the value filtered by, not just its label.
QStringList FeesBankImportPage::banks() {
    return {QStringLiteral("FNB"), QStringLiteral("Standard Bank"), QStringLiteral("ABSA"), QStringLiteral("Nedbank"), QStringLiteral("Capitec"),
            QStringLiteral("Other")};
}

FeesBankImportPage::~FeesBankImportPage() = default;

// Builds the four steps in order, since refresh shows page m_step - 1. Controls get their starting
// state before their signals are connected, because the handlers call refilter and refresh, which
// need widgets made further down. The closing refresh puts the first state on screen.
FeesBankImportPage::FeesBankImportPage(QWidget *parent) : QWidget(parent) {
    using namespace fees_bank_import_page_detail;
    setObjectName(QStringLiteral("feesBankImportPage"));
    m_to = Clock::now().date();
    // 30 × 24 × 3600 is 2,592,000 seconds, or 30 days: opened on 31 March, the period starts on 1
    // March.
    m_from = Clock::now().addSecs(-30 * 24 * 3600).date();

    const ImportWizard::Frame frame =
        ImportWizard::frame({QStringLiteral("Upload"), QStringLiteral("Review"), QStringLiteral("Match"), QStringLiteral("Confirm")});
    m_indicator = frame.indicator;
    m_steps = frame.steps;
    QVBoxLayout *col = frame.column;

    // Step 1.
    QVBoxLayout *s1 = nullptr;
    m_steps->addWidget(ImportWizard::stepBox(QStringLiteral("Step 1: Upload Bank Statement"), QStringLiteral("Select your bank and upload the bank statement file"), &s1));
    s1->addWidget(ImportWizard::text(QStringLiteral("Bank"), 14, kDark, true));
    m_bankBox = new QComboBox();
    m_bankBox->setObjectName(QStringLiteral("bankImportBank"));
    m_bankBox->setAccessibleName(QStringLiteral("Bank"));
    m_bankBox->addItems(banks());
    m_bankBox->setMinimumHeight(36); // as tall as the date fields under it
    // activated fires only when the user picks an entry, so filling the box above does not set a
    // bank.
    connect(m_bankBox, &QComboBox::activated, this, [this](int i) { setBank(m_bankBox->itemText(i)); });
    s1->addWidget(m_bankBox);
    auto *dates = new QHBoxLayout();
    for (int i = 0; i < 2; ++i) {
        auto *dc = new QVBoxLayout();
        const QString name = i == 0 ? QStringLiteral("Statement Start Date") : QStringLiteral("Statement End Date");
        dc->addWidget(ImportWizard::text(name, 14, kDark, true));
        auto *edit = new StatementDateEdit(i == 0 ? m_from : m_to);
        edit->setObjectName(i == 0 ? QStringLiteral("bankImportFrom") : QStringLiteral("bankImportTo"));
        edit->setAccessibleName(name);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("d/M/yyyy"));
        edit->setMinimumDate(QDate(2020, 1, 1));
        // m_to still holds today's date here, so neither field accepts a day in the future.
        edit->setMaximumDate(m_to);
        edit->setMinimumHeight(36);
        // The handler reads both fields, and the second pointer is set only at the end of the
        // second pass. It is connected after the date and its limits are in place, so it cannot
        // run while one of them is still null.
        connect(edit, &QDateEdit::dateChanged, this, [this] { setPeriod(m_fromEdit->date(), m_toEdit->date()); });
        dc->addWidget(edit);
        dates->addLayout(dc, 1);
        (i == 0 ? m_fromEdit : m_toEdit) = edit;
    }
    s1->addLayout(dates);
    m_chooser.build(s1, QStringLiteral("Click to select CSV or Excel file"), QStringLiteral("bankImportFileError"));
    connect(m_chooser.drop, &ImportDropZone::pressed, this, [this] { fireAndForget(pickFile(), QStringLiteral("Bank Statement Import")); });
    s1->addWidget(ImportWizard::infoBox(QStringLiteral("Supported Formats"),
                                        {QStringLiteral("• CSV files (.csv)"), QStringLiteral("• Excel files (.xlsx, .xls)"),
                                         QStringLiteral("• File must have headers in the first row"),
                                         QStringLiteral("• The system will automatically match payments to invoices")}));

    // Step 2.
    QVBoxLayout *s2 = nullptr;
    m_creditsOnly = new QCheckBox(QStringLiteral("Show Credits Only (Incoming Payments)"));
    m_creditsOnly->setObjectName(QStringLiteral("bankImportCreditsOnly"));
    m_creditsOnly->setAccessibleName(m_creditsOnly->text());
    // Ticked before the connection below: the handler refilters through m_model, which does not
    // exist yet at this point.
    m_creditsOnly->setChecked(true);
    connect(m_creditsOnly, &QCheckBox::toggled, this, &FeesBankImportPage::setCreditsOnly);
    // The filter stands at the heading's end, over the hint and the figures it changes.
    m_steps->addWidget(ImportWizard::stepBox(QStringLiteral("Step 2: Review Transactions"), QStringLiteral("Review and select the transactions to process"), &s2,
                                             m_creditsOnly));
    // The three figures of the rows shown, each its caption over its value, in a green-tinted box.
    auto *figures = new QWidget();
    figures->setObjectName(QStringLiteral("bankImportFigures"));
    // A plain QWidget does not paint a style sheet background unless this attribute is set.
    figures->setAttribute(Qt::WA_StyledBackground);
    figures->setStyleSheet(QStringLiteral("#bankImportFigures { background: rgba(92,183,92,26); border-radius: 8px; }"));
    auto *fl = new QHBoxLayout(figures);
    // The box's tint laid over white, the colour the figures are really read against. It repeats
    // the style sheet's rgba(92,183,92,26), about 10% green, so the two must be changed together.
    const QColor ground = KitColors::over(QColor(0x5C, 0xB7, 0x5C, 26), Qt::white);
    const auto figure = [&](const QString &caption, const QColor &color, const QString &name) {
        auto *fc = new QVBoxLayout();
        fc->addWidget(ImportWizard::text(caption, 13, KitColors::mutedText));
        // The colour darkened where it would not read on the tint (the green at 2.4:1).
        QLabel *value = ImportWizard::text(QString(), 24, KitColors::darkenedToRead(color, ground), true);
        value->setObjectName(name);
        fc->addWidget(value);
        fl->addLayout(fc, 1);
        return value;
    };
    m_totalCount = figure(QStringLiteral("Total Transactions"), kGreen, QStringLiteral("bankImportTotalCount"));
    m_selectedCount = figure(QStringLiteral("Selected"), kBlue, QStringLiteral("bankImportSelectedCount"));
    m_selectedTotal = figure(QStringLiteral("Total Amount"), kGreen, QStringLiteral("bankImportSelectedTotal"));
    s2->addWidget(figures);
    m_all = new QCheckBox(QStringLiteral("Select all shown rows"));
    m_all->setObjectName(QStringLiteral("bankImportAll"));
    m_all->setAccessibleName(m_all->text());
    // clicked rather than toggled, because refresh sets this box itself. With toggled, unticking
    // one row of ten would clear the box, which would call setAllTicked(false) and untick the
    // other nine.
    connect(m_all, &QCheckBox::clicked, this, &FeesBankImportPage::setAllTicked);
    s2->addWidget(m_all);
    m_model = new BankRowsModel(this);
    m_table = new QTableView();
    m_table->setObjectName(QStringLiteral("bankImportRows"));
    m_table->setAccessibleName(QStringLiteral("Statement rows"));
    m_table->setModel(m_model);
    m_table->setMinimumHeight(300);
    m_table->setMaximumHeight(400);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->setColumnWidth(0, 36);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setTabKeyNavigation(false); // the arrows move over the rows; Tab goes on to the next control
    s2->addWidget(m_table);
    m_noRows = ImportWizard::text(QStringLiteral("No transactions detected. Please go back and select a file."), 14, kRed);
    m_noRows->setObjectName(QStringLiteral("bankImportNoRows"));
    s2->addWidget(m_noRows);
    m_leftOut = ImportWizard::text(QString(), 13, QColor(0xB2, 0x6A, 0x00));
    m_leftOut->setObjectName(QStringLiteral("bankImportLeftOut"));
    s2->addWidget(m_leftOut);
    m_problems = ImportWizard::text(QString(), 13, QColor(0xB2, 0x6A, 0x00));
    m_problems->setObjectName(QStringLiteral("bankImportProblems"));
    s2->addWidget(m_problems);

    // Step 3.
    QVBoxLayout *s3 = nullptr;
    m_steps->addWidget(ImportWizard::stepBox(QStringLiteral("Step 3: Match Payments"), QStringLiteral("Review automatic matches and manually match remaining transactions"), &s3));
    m_matchStatus = ImportWizard::text(QString(), 14, kGrey);
    m_matchStatus->setObjectName(QStringLiteral("bankImportMatchStatus"));
    s3->addWidget(m_matchStatus);
    // The outstanding invoices could not be read: read them again from here.
    m_matchRetry = new QPushButton(QStringLiteral("Retry"));
    m_matchRetry->setObjectName(QStringLiteral("bankImportMatchRetry"));
    m_matchRetry->setAccessibleName(QStringLiteral("Retry loading the outstanding invoices"));
    connect(m_matchRetry, &QPushButton::clicked, this, [this] {
        // Checked again at the press, so Retry starts nothing outside step 3 or while a run is
        // under way.
        if (m_step == 3 && !m_matching)
            fireAndForget(matchSelection(), QStringLiteral("Bank Statement Import"));
    });
    s3->addWidget(m_matchRetry, 0, Qt::AlignLeft);
    auto *matchCards = new QHBoxLayout();
    m_matchedCount = ImportWizard::summaryCard(QStringLiteral("Matched"), QStringLiteral("0"), MaterialIcons::checkCircle, kGreen,
                                               QStringLiteral("bankMatchedCard"));
    m_unmatchedCount = ImportWizard::summaryCard(QStringLiteral("Unmatched"), QStringLiteral("0"), MaterialIcons::warning, kAmber,
                                                 QStringLiteral("bankUnmatchedCard"));
    m_rate = ImportWizard::summaryCard(QStringLiteral("Match Rate"), QStringLiteral("0%"), MaterialIcons::byName(QStringLiteral("percent")), kBlue,
                                       QStringLiteral("bankRateCard"));
    for (QWidget *w : {m_matchedCount, m_unmatchedCount, m_rate})
        matchCards->addWidget(w);
    s3->addLayout(matchCards);
    s3->addWidget(ImportWizard::text(QStringLiteral("Matched Transactions"), 16, kDark, true));
    m_matchedList = new FeeCardList();
    m_matchedList->setObjectName(QStringLiteral("bankImportMatched"));
    m_matchedList->setAccessibleName(QStringLiteral("Matched Transactions; press Enter to change a match"));
    m_matchedList->setMaximumListHeight(250);
    // Enter on a row and the card's own button lead to the same dialog; the flag tells it which of
    // the two lists the row number belongs to.
    connect(m_matchedList, &QListView::activated, this, [this](const QModelIndex &i) { showManualMatchDialog(true, i.row()); });
    connect(m_matchedList, &FeeCardList::actionPressed, this, [this](int row) { showManualMatchDialog(true, row); });
    s3->addWidget(m_matchedList);
    m_noMatched = ImportWizard::text(QStringLiteral("No automatic matches found."), 14, kGrey);
    s3->addWidget(m_noMatched);
    s3->addWidget(ImportWizard::text(QStringLiteral("Unmatched Transactions"), 16, kDark, true));
    m_unmatchedList = new FeeCardList();
    m_unmatchedList->setObjectName(QStringLiteral("bankImportUnmatched"));
    m_unmatchedList->setAccessibleName(QStringLiteral("Unmatched Transactions; press Enter to match one manually"));
    m_unmatchedList->setMaximumListHeight(250);
    connect(m_unmatchedList, &QListView::activated, this, [this](const QModelIndex &i) { showManualMatchDialog(false, i.row()); });
    connect(m_unmatchedList, &FeeCardList::actionPressed, this, [this](int row) { showManualMatchDialog(false, row); });
    s3->addWidget(m_unmatchedList);
    m_allMatched = ImportWizard::text(QStringLiteral("All transactions matched successfully!"), 14, kGreen);
    s3->addWidget(m_allMatched);

    // Step 4.
    QVBoxLayout *s4 = nullptr;
    m_steps->addWidget(ImportWizard::stepBox(QStringLiteral("Step 4: Confirm & Import"), QString(), &s4));
    m_note = ImportWizard::text(QStringLiteral("Nothing was recorded. Record these payments in the payments register or your accounting package."), 15,
                                QColor(0x8F, 0x56, 0x00), true); // dark amber: 6:1 on the step's white
    m_note->setObjectName(QStringLiteral("bankImportNote"));
    s4->addWidget(m_note);
    auto *confirmCards = new QHBoxLayout();
    m_paymentCount = ImportWizard::summaryCard(QStringLiteral("Total Payments"), QStringLiteral("0"), MaterialIcons::byName(QStringLiteral("payment")),
                                               kBlue, QStringLiteral("bankTotalPayments"));
    m_paymentTotal = ImportWizard::summaryCard(QStringLiteral("Total Amount"), ImportWizard::rand(Money()),
                                               MaterialIcons::byName(QStringLiteral("attach_money")), kGreen, QStringLiteral("bankTotalAmount"));
    confirmCards->addWidget(m_paymentCount);
    confirmCards->addWidget(m_paymentTotal);
    s4->addLayout(confirmCards);
    m_confirmList = new FeeCardList();
    m_confirmList->setObjectName(QStringLiteral("bankImportConfirm"));
    m_confirmList->setAccessibleName(QStringLiteral("Matched payments and their invoices"));
    m_confirmList->setMaximumListHeight(400);
    s4->addWidget(m_confirmList);

    // Navigation.
    const ImportWizard::Navigation nav =
        ImportWizard::navigation([this] { back(); }, QStringLiteral("bankImportBack"), [this] { next(); }, QStringLiteral("bankImportNext"));
    m_back = nav.back;
    m_next = nav.next;
    m_done = ImportWizard::endNavigation(col, nav.row, QStringLiteral("bankImportDone"));
    ImportWizard::underAppBar(this, frame.body, QStringLiteral("Bank Statement Import"));
    // Another school entered once the statement was matched (or while it was): the matches are the
    // last school's invoices and learners, so the statement is matched again to the school's own,
    // in step 3, where the matching and a failure to read them are shown.
    ChannelController::onSchoolEntered(this, [this] {
        // Steps 1 and 2 hold only the statement and its ticks, nothing taken from a school, so
        // there is nothing to redo.
        if (m_step < 3)
            return;
        m_step = 3;
        // This also overtakes a run still waiting: it raises the run number, and the older run
        // drops its answer when it comes back.
        fireAndForget(matchSelection(), QStringLiteral("Bank Statement Import"));
    });
    refresh();
}

// Decides both whether the Next button is enabled and whether next() does anything. While a file
// is being read or matching is under way it is false in every step.
bool FeesBankImportPage::canProceed() const {
    if (m_chooser.reading || m_matching)
        return false;
    switch (m_step) {
    // A file that was read but holds no lines stops here, so step 2 is not reached with nothing to
    // review.
    case 1: return !m_chooser.name.isEmpty() && m_statement.ok() && !m_statement.lines.isEmpty();
    case 2: return !m_selection.isEmpty();
    // With the invoices unread there are no matches: step 4 would sum none and show 0 payments
    // and R 0.00, as if the statement held none.
    case 3: return m_matchError.isEmpty();
    default: return false;
    }
}

void FeesBankImportPage::next() {
    if (!canProceed())
        return;
    // Stored before the step changes, while m_shown and the ticks still describe what the user
    // saw.
    if (m_step == 2)
        rememberTicks();
    ++m_step;
    if (m_step == 2) {
        // Brings the table in line with the bank and period of step 1 before any ticks are
        // decided, since setAllTicked takes its rows from m_shown.
        refilter();
        if (!m_reviewed) {
            m_reviewed = true; // a file reviewed for the first time: every shown row ticked
            setAllTicked(true);
        } else {
            // Back on the same file: the user's unticks stand; rows shown now that they never
            // cleared (new under another bank or period) are ticked as at first.
            for (int line : std::as_const(m_shown))
                if (!m_selected.contains(line) && !m_cleared.contains(line)) {
                    // List and set must change together: the list gives the order and the sums,
                    // the set answers whether a line is ticked.
                    m_selection << line;
                    m_selected.insert(line);
                }
            m_model->ticksChanged();
        }
    } else if (m_step == 3) {
        // Runs on every move from step 2 to 3, because the ticks may have changed. It starts from
        // nothing, so matches made by hand before going back are not kept.
        fireAndForget(matchSelection(), QStringLiteral("Bank Statement Import"));
    }
    refresh();
}

// Going from step 4 to 3 only shows the existing matches again; matching starts on the way
// forward. During a run the step stays put.
void FeesBankImportPage::back() {
    if (m_step <= 1 || m_matching)
        return;
    if (m_step == 2)
        rememberTicks();
    --m_step;
    refresh();
}

QCoro::Task<> FeesBankImportPage::pickFile() { return ImportWizard::pickAndRead(this, QStringLiteral("Select bank statement")); }

// Several reads can overlap when another file is picked before the first is done. Each gets a
// number, and only the latest may put its result into the page.
QCoro::Task<> FeesBankImportPage::readFile(QString path, qint64 size) {
    QPointer<FeesBankImportPage> alive(this);
    const int generation = m_chooser.begin(path, size);
    refresh();
    const std::shared_ptr<BankStatement> s = co_await ImportWizard::readAway(&BankStatements::readFile, path);
    // Nothing has been changed yet at this point, so an overtaken read leaves the newer file's
    // state alone.
    if (!alive || !m_chooser.isLatest(generation))
        co_return;
    // The ticks, the cleared lines and the matches below all refer to lines of the old statement.
    // They have to go with it, or index 7 would point at a different payment in the new file.
    m_statement = std::move(*s);
    m_selection.clear();
    m_selected.clear();
    // Makes the next entry to step 2 tick all shown rows, as for a file seen for the first time.
    m_reviewed = false;
    m_cleared.clear();
    m_matched.clear();
    m_unmatched.clear();
    m_matchedCards.clear();
    m_unmatchedCards.clear();
    m_cardsStale = true;
    m_chooser.end(m_statement.error, m_statement.ok());
    refilter();
    refresh();
}

// Recomputes the shown lines and keeps the ticks a subset of them, which other code relies on. It
// does not redraw the figures, so callers follow it with refresh.
void FeesBankImportPage::refilter() {
    m_shown = BankStatements::visible(m_statement, m_creditsOnlyOn, m_from, m_to, m_bank);
    // Rows no longer shown are no longer selected.
    const QSet<int> shown(m_shown.begin(), m_shown.end());
    QList<int> kept;
    for (int line : m_selection)
        if (shown.contains(line))
            kept << line;
    m_selection = kept;
    m_selected = QSet<int>(kept.begin(), kept.end());
    // Comes last, because the view may read lines and ticks as soon as it is told of the reset.
    m_model->reset();
}

void FeesBankImportPage::rememberTicks() {
    for (int line : std::as_const(m_shown)) {
        if (m_selected.contains(line))
            m_cleared.remove(line);
        else
            m_cleared.insert(line);
    }
}

void FeesBankImportPage::setCreditsOnly(bool on) {
    if (m_creditsOnlyOn == on)
        return;
    // Set before the box is touched: setChecked emits toggled, which calls this method again, and
    // that inner call then ends at the comparison above.
    m_creditsOnlyOn = on;
    if (m_creditsOnly->isChecked() != on)
        m_creditsOnly->setChecked(on);
    refilter();
    refresh();
}

void FeesBankImportPage::setBank(const QString &bank) {
    m_bank = bank;
    refilter();
    refresh();
}

void FeesBankImportPage::setPeriod(const QDate &from, const QDate &to) {
    m_from = from;
    m_to = to;
    // A narrower period takes ticks away without noting them as cleared, so when the period is
    // widened again, next() ticks those rows once more.
    refilter();
    refresh();
}

// Takes a row of the table, not a statement line; a row outside the shown list is ignored.
void FeesBankImportPage::setTicked(int shownRow, bool on) {
    const int line = m_shown.value(shownRow, -1);
    if (line < 0)
        return;
    // Testing the set first keeps a line from entering the list twice, which would count its
    // amount twice in the total.
    if (on && !m_selected.contains(line)) {
        m_selection << line;
        m_selected.insert(line);
    } else if (!on && m_selected.contains(line)) {
        m_selection.removeOne(line);
        m_selected.remove(line);
    }
    m_model->ticksChanged();
    refresh();
}

void FeesBankImportPage::setAllTicked(bool on) {
    // Ticks exactly what the filters show. With all 12 of 40 lines shown ticked, the selection has
    // 12 entries in the table's order.
    m_selection = on ? m_shown : QList<int>();
    m_selected = QSet<int>(m_selection.begin(), m_selection.end());
    m_model->ticksChanged();
    refresh();
}

// Adds signed amounts, so ticked debits reduce the total: 500.00 and -120.00 give 38000 cents. No
// value comes back when the sum is too large.
std::optional<qint64> FeesBankImportPage::selectionCents() const {
    QList<Money> amounts;
    amounts.reserve(m_selection.size());
    for (int line : m_selection)
        amounts << m_statement.lines[line].amount;
    return fees_bank_import_page_detail::sumCents(amounts);
}

// Rounds to whole percent: 2 matched of 3 is 66.67 and gives 67. Before any matching both lists
// are empty, and 0 avoids a division by zero.
int FeesBankImportPage::matchRate() const {
    const qsizetype all = m_matched.size() + m_unmatched.size();
    return all == 0 ? 0 : int(std::lround(double(m_matched.size()) * 100.0 / double(all)));
}

// Works in two waits: the invoices are fetched first, then a worker matches them. After each wait
// it checks that the page exists and that no newer run has begun before it touches a member. Every
// ending of the current run clears m_matching and refreshes, since both navigation directions are
// blocked until then.
QCoro::Task<> FeesBankImportPage::matchSelection() {
    using namespace fees_bank_import_page_detail;
    QPointer<FeesBankImportPage> alive(this);
    // The member holds the newest run's number and this local one its own, so a run can tell that
    // it has been overtaken.
    const quint64 run = ++m_matchRun;
    m_matching = true;
    m_matchError.clear();
    // The old results go before the request, so that neither the wait nor a failure shows matches
    // from an earlier selection.
    m_matched.clear();
    m_unmatched.clear();
    m_matchedCards.clear();
    m_unmatchedCards.clear();
    m_cardsStale = true;
    refresh();
    // The worker gets its own copies of the ticks and the statement, so it does not read page
    // members from another thread.
    const QList<int> lines = m_selection;
    const BankStatement statement = m_statement; // shared, not copied: keeps the lines' text alive
    Json rows;
    // Kept in a local until the page is known to be alive: the page may be left while the report loads.
    QString error;
    // Taken before the request is sent, so that the answer can be compared with the circumstances
    // it was asked under.
    const SentFor askedFor = SentFor::now();
    try {
        Json filters = Json::object();
        rows = co_await services::FeesService::instance().getFeeReport(QStringLiteral("outstanding"), std::move(filters));
    } catch (const FeesException &e) {
        error = QStringLiteral("The outstanding invoices could not be loaded (") + e.message() + QStringLiteral("). Please try again.");
    } catch (const std::exception &) {
        error = QStringLiteral("The outstanding invoices could not be loaded. Please try again.");
    }
    // An overtaken run leaves m_matching on, because that flag now belongs to the newer run. The
    // page is tested first, since m_matchRun is one of its members.
    if (!alive || run != m_matchRun)
        co_return; // gone, or matched again since (another school entered)
    if (!askedFor.stillHere()) {
        // Answered after a sign-out or once another school was chosen: the last school's invoices
        // (and learners' names) are not matched to this statement, nor is their failure told. The
        // step reads as not loaded, with Retry.
        m_matchError = QStringLiteral("The outstanding invoices could not be loaded. Please try again.");
        m_matching = false;
        refresh();
        co_return;
    }
    m_matchError = error;
    if (!m_matchError.isEmpty()) {
        // Cleared before refresh, which shows Retry only when there is an error and no run under
        // way.
        m_matching = false;
        ImportWizard::snack(m_matchError, true);
        refresh();
        co_return;
    }
    // The outcome comes back behind a pointer and is moved out of it: a copy of the future's result
    // would share the lists with it, and the first change to a shared list copies all its rows.
    QFuture<std::shared_ptr<MatchOutcome>> matching =
        QtConcurrent::run([r = std::move(rows), statement, lines] { return std::make_shared<MatchOutcome>(matchAll(r, statement, lines)); });
    const std::shared_ptr<MatchOutcome> result = co_await matching;
    // The same test again, because the worker takes time too: if run 1 waits here while a school
    // change starts run 2, then 1 != 2 and the older result is discarded.
    if (!alive || run != m_matchRun)
        co_return;
    MatchOutcome &outcome = *result;
    // Matcher and rows are replaced together. The rows hold indexes into this matcher's invoices
    // and would name the wrong ones with another.
    m_matcher = outcome.matcher;
    m_matched = std::move(outcome.matched);
    m_unmatched = std::move(outcome.unmatched);
    m_matchedCards = std::move(outcome.matchedCards);
    m_unmatchedCards = std::move(outcome.unmatchedCards);
    m_cardsStale = true;
    m_matching = false;
    refresh();
}

// Gives one row the chosen invoice, whether it had a match or not. The numbers come from a dialog
// that may have been open for a while, so each is checked again against the present lists and an
// outdated one is ignored.
void FeesBankImportPage::matchManually(bool fromMatched, int row, int invoice) {
    if (!m_matcher || invoice < 0 || invoice >= m_matcher->invoices().size())
        return;
    QList<BankMatchRow> &from = fromMatched ? m_matched : m_unmatched;
    if (row < 0 || row >= from.size())
        return;
    // A copy, because the row may be removed from its list below, which would leave a reference
    // dangling.
    BankMatchRow r = from[row];
    if (r.transaction.amount.cents() <= 0)
        return; // money going out pays no invoice
    r.invoice = invoice;
    r.transaction = m_matcher->matched(r.transaction, invoice, QStringLiteral("high"), QStringLiteral("manual"));
    if (fromMatched) {
        // A corrected match is replaced in place, so it keeps its position and its card keeps the
        // same row number.
        m_matched[row] = r;
        m_matchedCards[row] = fees_bank_import_page_detail::matchedCard(r);
    } else {
        // Row and card leave and arrive in pairs to keep the lists parallel. With 3 matched and 2
        // unmatched, matching unmatched row 0 gives 4 and 1, and the payment becomes matched row
        // 3.
        m_unmatched.removeAt(row);
        m_unmatchedCards.removeAt(row);
        m_matched << r;
        m_matchedCards << fees_bank_import_page_detail::matchedCard(r);
    }
    m_cardsStale = true;
    refresh();
}

// Shows the payment beside a searchable invoice list and hands the choice to matchManually. The
// method returns while the dialog is still open, so its callbacks hold copies or guarded pointers
// rather than references to the page's lists.
void FeesBankImportPage::showManualMatchDialog(bool fromMatched, int row) {
    using namespace fees_bank_import_page_detail;
    const QList<BankMatchRow> &from = fromMatched ? m_matched : m_unmatched;
    if (row < 0 || row >= from.size() || !m_matcher)
        return;
    // Copied, so the details do not depend on a list that a new matching run may clear.
    const BankTransaction t = from[row].transaction;
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("bankManualMatch"));
    w->setMinimumWidth(500);
    auto *col = new QVBoxLayout(w);
    col->addWidget(ImportWizard::text(QStringLiteral("Manual Match"), 18, kDark, true));
    col->addWidget(ImportWizard::text(QStringLiteral("Transaction Details"), 14, kDark, true));
    col->addWidget(ImportWizard::text(QStringLiteral("Amount: ") + ImportWizard::rand(t.amount), 14, kDark));
    col->addWidget(ImportWizard::text(QStringLiteral("Description: ") + t.description, 14, kDark));
    col->addWidget(ImportWizard::text(QStringLiteral("Reference: ") + t.reference, 14, kDark));
    // The field's label stands over it: a placeholder would go as the first letter is typed.
    QLabel *searchLabel = ImportWizard::text(QStringLiteral("Search Invoice or Learner"), 13, KitColors::mutedText);
    searchLabel->setObjectName(QStringLiteral("bankManualSearchLabel"));
    col->addWidget(searchLabel);
    auto *search = new QLineEdit();
    search->setObjectName(QStringLiteral("bankManualSearch"));
    search->setAccessibleName(QStringLiteral("Search Invoice or Learner"));
    search->addAction(MaterialIcons::icon(MaterialIcons::search, kGrey), QLineEdit::LeadingPosition);
    searchLabel->setBuddy(search);
    col->addWidget(search);
    auto *results = new QListWidget();
    results->setObjectName(QStringLiteral("bankManualResults"));
    results->setAccessibleName(QStringLiteral("Outstanding invoices"));
    results->setMinimumHeight(200);
    col->addWidget(results);
    // Sharing the matcher keeps its invoices in memory and their indexes valid for the search,
    // even if the page takes a new one meanwhile.
    std::shared_ptr<const PaymentMatcher> matcher = m_matcher;
    auto fill = [results, matcher](const QString &text) {
        results->clear();
        for (int i : matcher->invoicesMatching(text)) {
            const OutstandingInvoice &inv = matcher->invoices()[i];
            // A balance that did not read is said so: "R 0.00 due" would pass for an invoice owing nothing.
            const QString due = inv.balanceUnread ? QStringLiteral("balance due could not be read") : ImportWizard::rand(inv.balanceDue) + QStringLiteral(" due");
            auto *item = new QListWidgetItem(QStringLiteral("%1 — %2 — %3").arg(inv.invoiceNumber, inv.learnerName, due));
            // A result's place in the list changes with the search, so the invoice's own index is
            // stored with it: if the search leaves invoices 4 and 9, the second row stands for 9.
            item->setData(Qt::UserRole, i);
            results->addItem(item);
        }
    };
    fill(QString());
    // The list is the connection's context, so typing no longer reaches the function once the list
    // is destroyed.
    connect(search, &QLineEdit::textChanged, results, fill);
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("bankManualCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    auto *match = new QPushButton(QStringLiteral("Match"));
    match->setObjectName(QStringLiteral("bankManualMatchButton"));
    match->setAccessibleName(QStringLiteral("Match"));
    match->setEnabled(false);
    // Only money coming in can pay an invoice: a debit (a refund, bank charges) is never matched.
    const bool incoming = t.amount.cents() > 0;
    if (!incoming) {
        auto *note = ImportWizard::text(QStringLiteral("Only incoming payments can be matched"), 13, kGrey);
        note->setObjectName(QStringLiteral("bankManualOnlyIncoming"));
        // Placed just above the search label, after the payment's details. The list stays usable
        // for looking, but the Match button remains off.
        col->insertWidget(col->indexOf(searchLabel), note);
    }
    // The row is -1 when nothing is current, as after a new search has cleared the list, so the
    // button goes off until a result is picked again.
    connect(results, &QListWidget::currentRowChanged, match, [match, incoming](int r) { match->setEnabled(incoming && r >= 0); });
    buttons->addWidget(cancel);
    buttons->addWidget(match);
    col->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, w, [w] { KitModal::close(w); });
    QPointer<FeesBankImportPage> self(this);
    connect(match, &QPushButton::clicked, w, [self, w, results, fromMatched, row] {
        QListWidgetItem *item = results->currentItem();
        // Read before the dialog is closed, as the list belongs to it. With no current item it is
        // -1, and nothing is matched.
        const int invoice = item ? item->data(Qt::UserRole).toInt() : -1;
        KitModal::close(w);
        if (self && invoice >= 0)
            self->matchManually(fromMatched, row, invoice);
    });
    // Activating a result goes through the button, so a payment that may not be matched is refused
    // here as well.
    connect(results, &QListWidget::itemActivated, match, [match] {
        if (match->isEnabled())
            match->click();
    });
    KitModal::Options o;
    o.maxWidth = 620;
    fireAndForget(KitModal::show(w, o), QStringLiteral("Manual Match"));
    // Comes after the dialog is shown, so the user can begin typing a search at once.
    search->setFocus();
}

// Redraws all four steps from the members, whichever is visible, so callers need not know what
// their change affects. It runs after every tick, so the costly card lists are refilled only when
// marked stale.
void FeesBankImportPage::refresh() {
    using namespace fees_bank_import_page_detail;
    m_indicator->setStep(m_step);
    // Steps count from 1 and the stack's pages from 0.
    m_steps->setCurrentIndex(m_step - 1);
    m_chooser.refresh();

    // Step 2.
    m_totalCount->setText(QString::number(m_shown.size()));
    m_totalCount->setAccessibleName(QStringLiteral("Total Transactions ") + m_totalCount->text());
    m_selectedCount->setText(QString::number(m_selection.size()));
    m_selectedCount->setAccessibleName(QStringLiteral("Selected ") + m_selectedCount->text());
    m_selectedTotal->setText(totalText(selectionCents()));
    m_selectedTotal->setAccessibleName(QStringLiteral("Total Amount ") + m_selectedTotal->text());
    // Comparing the counts is enough, because the ticked lines are a subset of the shown ones
    // without duplicates. An empty table leaves the box unticked, although 0 equals 0.
    m_all->setChecked(!m_shown.isEmpty() && m_selection.size() == m_shown.size());
    m_table->setVisible(!m_shown.isEmpty());
    m_all->setVisible(!m_shown.isEmpty());
    // Rows the statement dates or bank of step 1 leave out are said, not dropped unseen: by default
    // the dates are the last 30 days, so an older statement would show none of its rows.
    const qsizetype lines = m_statement.lines.size();
    // Asked with the credits filter off, so only lines left out by date or bank are counted. Of
    // 100 lines with 80 in the period and 50 of those credits, 20 are reported here while the
    // table shows 50.
    const qsizetype outside = lines - BankStatements::visible(m_statement, false, m_from, m_to, m_bank).size();
    m_leftOut->setText(outside > 0 ? QStringLiteral("%1 of the %2 transactions in %3 fall outside the statement dates or the bank chosen in step 1 "
                                                    "and are not shown.")
                                         .arg(outside)
                                         .arg(lines)
                                         .arg(m_statement.fileName)
                                   : QString());
    m_leftOut->setVisible(outside > 0);
    // The order separates the causes: no lines at all, then all of them outside the period or
    // bank, and what remains can only be the credits filter. The text is seen only when no row is
    // shown.
    if (lines == 0)
        m_noRows->setText(QStringLiteral("No transactions detected. Please go back and select a file."));
    else if (outside == lines)
        m_noRows->setText(QStringLiteral("No transactions fall within the statement dates or the bank chosen. Please go back and change them."));
    else
        m_noRows->setText(QStringLiteral("The statement holds no incoming payments. Clear \"Show Credits Only (Incoming Payments)\" to see its other rows."));
    m_noRows->setVisible(m_shown.isEmpty());
    const QString problems = ImportWizard::problemList(
        QStringLiteral("%1 row(s) of %2 were left out:\n").arg(m_statement.problems.size()).arg(m_statement.fileName), m_statement.problems);
    m_problems->setText(problems);
    m_problems->setVisible(!problems.isEmpty());

    // Step 3.
    m_matchStatus->setText(m_matching ? QStringLiteral("Matching payments to outstanding invoices...") : m_matchError);
    // The line serves progress and failure alike, and disappears once a run has succeeded.
    m_matchStatus->setVisible(m_matching || !m_matchError.isEmpty());
    m_matchRetry->setVisible(!m_matching && !m_matchError.isEmpty());
    ImportWizard::setSummaryValue(m_matchedCount, QStringLiteral("Matched"), QString::number(m_matched.size()));
    ImportWizard::setSummaryValue(m_unmatchedCount, QStringLiteral("Unmatched"), QString::number(m_unmatched.size()));
    ImportWizard::setSummaryValue(m_rate, QStringLiteral("Match Rate"), QString::number(matchRate()) + QLatin1Char('%'));
    // The card lists take new cards only when the matches changed (a statement has thousands;
    // the cards are made with the matches, off the window's thread).
    const bool rebuildCards = m_cardsStale;
    // Cleared here but kept in the local, because the confirmation list further down must also
    // learn that the cards changed.
    m_cardsStale = false;
    if (rebuildCards) {
        m_matchedList->setCards(m_matchedCards);
        m_unmatchedList->setCards(m_unmatchedCards);
    }
    // The lists are empty during a run and after a failure too. Without this test an empty
    // unmatched list would then claim that all transactions had been matched.
    const bool ready = !m_matching && m_matchError.isEmpty();
    m_matchedList->setVisible(ready && !m_matched.isEmpty());
    m_noMatched->setVisible(ready && m_matched.isEmpty());
    m_unmatchedList->setVisible(ready && !m_unmatched.isEmpty());
    m_allMatched->setVisible(ready && m_unmatched.isEmpty());

    // Step 4.
    QList<Money> matchedAmounts;
    matchedAmounts.reserve(m_matched.size());
    for (const BankMatchRow &r : std::as_const(m_matched))
        matchedAmounts << r.transaction.amount;
    // Adds up the matched payments only, so this total can differ from the one in step 2, which
    // covers every ticked line.
    const std::optional<qint64> matchedCents = sumCents(matchedAmounts);
    ImportWizard::setSummaryValue(m_paymentCount, QStringLiteral("Total Payments"), QString::number(m_matched.size()));
    ImportWizard::setSummaryValue(m_paymentTotal, QStringLiteral("Total Amount"), totalText(matchedCents));
    // The confirmation list takes its cards when its step is shown.
    m_confirmStale = m_confirmStale || rebuildCards;
    // The mark outlives this call: a match changed in step 3 sets it, and it waits through further
    // refreshes until step 4 is open. Several corrections in a row thus cost one refill.
    if (m_confirmStale && m_step == 4) {
        m_confirmStale = false;
        m_confirmList->setCards(withoutActions(m_matchedCards));
    }

    // This call and its counterpart below must enclose the visibility changes, in which Next gives
    // way to Done at step 4.
    m_forwardKeyboard.before(this, {m_next, m_done});
    m_back->setVisible(m_step > 1);
    m_next->setVisible(m_step < 4);
    m_next->setDisabledState(!canProceed());
    m_done->setVisible(m_step == 4);
    m_forwardKeyboard.after(this, {m_next, m_done});
}
