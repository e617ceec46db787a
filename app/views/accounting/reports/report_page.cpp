/*
 * Runs a date-bound accounting report through its states on one stacked widget: empty, busy, then
 * the drawn figures. A page registers its date fields with dateField(), adds its other filters and
 * then calls finishFilters(), which puts Generate last and brings rebuild() to life. generate()
 * notes the dates and arguments, awaits the page's load() and hands over to rebuild(), which
 * chooses what to show from m_generating, m_generated and whether the controller still holds the
 * same arguments. The controller is shared with other pages, so m_generation and m_forgets tell a
 * stale reply or a change of school from current figures.
 */
#include "views/accounting/reports/report_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_reports_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "core/async.h"
#include "services/app_navigation.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_floating_action_button.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/material_icons.h"

namespace report_page_detail {
const QString kFailed = QStringLiteral("The report could not be generated. Check your connection and try again.");
const QString kReplaced =
    QStringLiteral("This report was read again for other dates on another page. Press Generate to show these dates again.");

// `date` points into the page, so it is written after the wait, once the page is known to be
// alive. If the page or the button has gone, or the picker gives no date, the old date stays and
// after() is not called.
QCoro::Task<> pick(QPointer<ReportPage> page, QPushButton *button, QDate *date, QDate first, QDate last,
                   std::function<void()> after) {
    QPointer<QPushButton> b(button);
    const auto d = co_await AccountingUi::pickDate(first, *date, last);
    if (!page || !b || !d)
        co_return;
    *date = *d;
    after();
}
} // namespace report_page_detail

// Nothing here calls rebuild() or a virtual of the page: the subclass does not exist yet while
// this constructor runs.
ReportPage::ReportPage(const QString &objectName, const QString &title, const Empty &empty, QWidget *parent) : QWidget(parent) {
    using namespace report_page_detail;
    setObjectName(objectName);
    m_controller = &sharedAccountingController<AccountingReportsController>();
    auto *body = new QWidget();
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(16, 8, 16, 16);
    bl->setSpacing(16);
    auto *filters = new QWidget();
    m_filterRow = new QHBoxLayout(filters);
    m_filterRow->setContentsMargins(0, 0, 0, 0);
    m_filterRow->setSpacing(12);
    bl->addWidget(AccountingUi::card(filters, QStringLiteral("reportFilters")));

    m_stack = new QStackedWidget();
    auto *emptyBox = new QWidget();
    emptyBox->setObjectName(QStringLiteral("reportEmptyState"));
    auto *el = new QVBoxLayout(emptyBox);
    el->addWidget(AccountingUi::icon(empty.icon, 64, QColor(AccountingUi::kGrey)), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(empty.title, 18, 600), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(empty.hint, 14, 400, QColor(AccountingUi::kMuted)), 0, Qt::AlignCenter);
    m_failure = AccountingUi::text(kFailed, 13, 500, QColor(AccountingUi::kRed));
    m_failure->setObjectName(QStringLiteral("reportFailure"));
    m_failure->setWordWrap(true);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->hide();
    el->addWidget(m_failure); // the whole width, so that a wrapped message keeps every line
    // rebuild() selects by number, so the order of the three additions to the stack is a rule: 0
    // is the empty state with the failure text, 1 the spinner, 2 the report.
    m_stack->addWidget(emptyBox);
    m_stack->addWidget(AccountingUi::busy());
    m_report = new QWidget();
    m_report->setObjectName(QStringLiteral("reportContent"));
    m_reportLayout = new QVBoxLayout(m_report);
    m_reportLayout->setContentsMargins(0, 0, 0, 0);
    m_reportLayout->setSpacing(16);
    m_stack->addWidget(m_report);
    bl->addWidget(m_stack, 1);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    m_export = new KFloatingActionButton(QStringLiteral("Export"), 0xe2c4, QColor(AccountingUi::kPrimary), [] {
        AccountingUi::snack(QStringLiteral("Export to Excel/PDF - Coming soon"), AccountingUi::kBlue, 4000);
    });
    m_export->setObjectName(QStringLiteral("reportExport"));
    m_export->setAccessibleName(QStringLiteral("Export"));
    m_export->hide();
    o.floatingActionButton = m_export;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new CustomAppBar(title, o));
    // The controller forgets the school when another is selected (or at sign-out).
    m_forgets = m_controller->schoolForgets();
    // The count is read before connecting, as the baseline schoolChanged() compares with;
    // otherwise the first notification could pass for a change of school.
    connect(m_controller.data(), &Notifier::changed, this, &ReportPage::schoolChanged);
}

// A notification that leaves the controller's count where it was is ignored, and the figures stay.
void ReportPage::schoolChanged() {
    if (!m_controller || m_controller->schoolForgets() == m_forgets)
        return;
    m_forgets = m_controller->schoolForgets();
    // The figures on show, or being asked for, are the last school's: back to the empty state,
    // and a Generate still out ends without a word.
    ++m_generation;
    // Cleared here because a suspended generate() returns at its generation check without clearing
    // it, and Generate would stay off. Example: the run holds 3, the step above makes m_generation
    // 4, and 3 != 4 ends the run.
    m_generating = false;
    m_generated = false;
    m_generatedDates.clear();
    m_failure->hide();
    rebuild();
}

AccountingReportsController *ReportPage::controller() const { return m_controller.data(); }

// Call it once, after the page's own fields are in the row. The button joins the row before
// rebuild() because rebuild() asks for its parent widget. With nothing generated yet, rebuild()
// stops at the empty state, so it reaches no virtual of a page still under construction.
void ReportPage::finishFilters() {
    QPointer<ReportPage> self(this);
    m_generate = AccountingUi::textButton(QStringLiteral("Generate"), 0xe5d5, [self] {
        if (self && !self->m_generating)
            fireAndForget(self->generate(), QStringLiteral("report"));
    }, QStringLiteral("reportGenerate"));
    m_generate->setStyleSheet(QStringLiteral("QPushButton { background: #3279B6; color: white; padding: 8px 18px; border-radius: 6px; }"
                                             " QPushButton:disabled { background: #BDBDBD; }"));
    m_generate->setIcon(MaterialIcons::icon(MaterialIcons::refresh, Qt::white, 18));
    m_filterRow->addWidget(m_generate, 0, Qt::AlignBottom);
    m_filterRow->addStretch();
    refreshDates();
    rebuild();
}

// The order of calls matters: generate() takes the first field as the start of the period and the
// second as its end, and m_generatedDates is matched by position. The pointer `date` is kept, so
// it must stay valid as long as the page, as a member of the page does.
QPushButton *ReportPage::dateField(const QString &label, const QString &name, QDate *date, QDate first, QDate last) {
    auto *col = new QVBoxLayout();
    col->addWidget(AccountingUi::text(label, 12, 500, QColor(0xFF616161)));
    QPushButton *b = AccountingUi::dateButton(label, name);
    col->addWidget(b);
    m_filterRow->addLayout(col);
    m_dates << std::pair{b, date};
    QPointer<ReportPage> self(this);
    connect(b, &QPushButton::clicked, this, [self, b, date, first, last] {
        if (!self)
            return;
        // A picked date updates the button and redraws the page but asks for no new figures; those
        // on show keep the period they were generated for.
        fireAndForget(report_page_detail::pick(self, b, date, first, last, [self] {
                          if (self) {
                              self->refreshDates();
                              self->rebuild();
                          }
                      }),
                      QStringLiteral("report date"));
    });
    return b;
}

void ReportPage::refreshDates() {
    for (const auto &[button, date] : m_dates)
        AccountingUi::showDate(button, *date);
}

// The locale is fixed, so month names are English whatever the system's language: 2025-03-05 reads
// "05 Mar 2025".
QString ReportPage::shown(const QDate &d) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(d, QStringLiteral("dd MMM yyyy"));
}

// The page can be destroyed, or the school changed, while load() is awaited, so no member is
// written after the wait until both have been checked.
QCoro::Task<> ReportPage::generate() {
    using namespace report_page_detail;
    QPointer alive(this);
    auto *c = m_controller.data();
    if (!c || m_generating)
        co_return;
    // A period that ends before it starts holds nothing: its report would read as zeros.
    if (m_dates.size() >= 2 && *m_dates[0].second > *m_dates[1].second) {
        // The comparison is strict: a single day, 2025-03-01 to 2025-03-01, passes, while
        // 2025-03-02 to 2025-03-01 stops here, before m_generating is set, and leaves the page as
        // it was.
        AccountingUi::snack(AccountingUi::kReversedPeriod, AccountingUi::kRed, 4000);
        co_return;
    }
    m_generating = true;
    const quint64 generation = ++m_generation;
    rebuild();
    // Copied before the wait: a date or filter changed while the report is out must not relabel
    // the figures that come back.
    QList<QDate> asked;
    for (const auto &field : m_dates)
        asked << *field.second;
    // The local has the method's name and hides it in its own initializer, hence this->.
    const QStringList askedFor = this->askedFor();
    const bool ok = co_await load(*c);
    if (!alive || generation != m_generation)
        co_return; // the school changed meanwhile: the reply is not this school's report
    m_generating = false;
    // A failed run after a good one clears this too, so rebuild() goes to the empty state and not
    // back to the earlier figures.
    m_generated = ok;
    if (ok) {
        m_generatedDates = asked;
        m_generatedFor = askedFor;
    }
    m_failure->setText(kFailed);
    m_failure->setVisible(!ok);
    rebuild();
}

// Fields are matched by address, so pass the page's own member: a copy of it matches nothing and
// comes back unchanged. Example: generated from 2025-01-01, then 2025-03-01 picked, gives
// 2025-01-01. A field with no recorded date also gives its present value.
QDate ReportPage::generatedDate(const QDate &field) const {
    for (qsizetype i = 0; i < m_dates.size() && i < m_generatedDates.size(); ++i)
        if (m_dates[i].second == &field)
            return m_generatedDates[i];
    return field;
}

// The busy state comes before the others, so notifications from the controller during a load leave
// the spinner up until generate() clears m_generating.
void ReportPage::rebuild() {
    using namespace report_page_detail;
    if (!m_generate)
        return;
    // Off while a report is out: pressed from the keyboard, it keeps the keyboard beside it and
    // has it back with the report, instead of handing it on to whatever control Qt finds next.
    KitKeyboard::setOffKeepingKeyboard(m_generate, m_generating, m_generate->parentWidget());
    m_export->setVisible(m_generated);
    if (m_generating) {
        m_stack->setCurrentIndex(1);
        return;
    }
    if (!m_generated || !m_controller) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (heldFor(*m_controller) != m_generatedFor) {
        // Another page of this report has read other dates since: those figures are not these
        // dates', and shown here they would stand under this page's period.
        m_export->hide();
        m_failure->setText(kReplaced);
        m_failure->show();
        m_stack->setCurrentIndex(0);
        return;
    }
    m_failure->hide();
    m_stack->setCurrentIndex(2);
    // The last content is cleared before drawing again, so a page must not keep pointers to
    // widgets it built in an earlier round.
    LayoutReset::clear(m_reportLayout);
    buildReport(m_reportLayout, *m_controller);
}

// There is no vertical scroll bar, so the caller must run fitHeight() once the model is set and
// filled.
QTableView *ReportPage::linesTable(const QString &name) {
    auto *t = new QTableView();
    t->setTabKeyNavigation(false); // the arrows move over the rows; Tab goes on to the next control
    t->setObjectName(name);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return t;
}

void ReportPage::fitHeight(QTableView *table) {
    table->resizeColumnsToContents();
    // The account name takes the room left.
    if (table->model() && table->model()->columnCount() > 1)
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // isHidden() reports an explicit hide; isVisible() would be false for a table not yet on
    // screen. With a header of 30 and three rows of 30 the height is 30 + 4 + 90 = 124. It is
    // fixed, so rows added later need another call.
    int height = (table->horizontalHeader()->isHidden() ? 0 : table->horizontalHeader()->sizeHint().height()) + 4;
    const int rows = table->model() ? table->model()->rowCount() : 0;
    for (int r = 0; r < rows; ++r)
        height += table->rowHeight(r);
    table->setFixedHeight(height);
}

// The object name goes to the value's label, not to the card that is returned.
QWidget *ReportPage::figure(const QString &label, const QString &value, const QColor &color, const QString &name) {
    auto *w = new QWidget();
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(AccountingUi::text(label, 12, 400, QColor(AccountingUi::kMuted)));
    auto *v = AccountingUi::text(value, 18, 700, color);
    v->setObjectName(name);
    l->addWidget(v);
    return AccountingUi::card(w);
}

// It is static and knows no page, so the caller decides the period; pass the generatedDate()
// values to keep the ledger in step with the figures on show.
void ReportPage::openLedger(const Json &row, const QDate &from, const QDate &to) {
    Json args = Json::object();
    args["account_id"] = TypeUtil::field(row, "account_id");
    args["account_name"] = TypeUtil::field(row, "account_name");
    args["from_date"] = day(from);
    args["to_date"] = day(to);
    (void)AppNavigation::toNamed(QStringLiteral("/accounting_gl_transactions"), RouteArgs(args));
}
