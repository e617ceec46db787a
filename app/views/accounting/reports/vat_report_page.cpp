/*
 * Builds the VAT return page once, then redraws its changing parts from two sources: the period
 * bar's state and the fields of the shared reports controller. A change in either leads to
 * rebuild(), which remakes the registration card and picks one of three stack pages: the prompt,
 * the busy sign or the report. The report's widgets are thrown away and made again each time, so
 * what must outlive them, such as which sections show all their lines, is kept in the page. Other
 * pages can refill the controller's fields, so the period they were read for is compared with the
 * bar's before any figure is shown.
 */
#include "views/accounting/reports/vat_report_page.h"

#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controllers/accounting/accounting_reports_controller.h"
#include "controllers/accounting/shared_controller.h"
#include "models/accounting/accounting_values.h"
#include "routes/page_registry.h"
#include "utils/type_util.h"
#include "views/accounting/accounting_ui.h"
#include "views/accounting/reports/report_parts.h"
#include "widgets/utils/layout_reset.h"
#include "views/accounting/reports/vat_period_bar.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_floating_action_button.h"
#include "widgets/text/kit_text.h"

namespace vat_report_page_detail {
// Constructing this namespace-scope object registers the route, so nothing needs to call it by
// name. The route's context is not used: the page opens the same way however it was reached.
const PageRegistry::Add page(QStringLiteral("/accounting_vat_report"), [](const RouteCtx &) { return new VatReportPage(); });

// Opaque teal as 0xAARRGGBB. The "SARS" badge in rebuild() writes the same colour as #009688 in
// its style sheet, so the two change together.
constexpr quint32 kTeal = 0xFF009688;

// The locale is fixed so that month names do not follow the machine's language: 2025-03-01 reads
// "01 Mar 2025" everywhere.
QString shown(const QDate &d) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(d, QStringLiteral("dd MMM yyyy")); }

// A section of exactly 10 lines has no button; one of 11 has a button and a single row behind it.
constexpr int kFirstLines = 10;

// The text names what the next press does, not what shows now. With 14 lines, a closed section
// reads "View all 14 transactions" and an open one "Show the first 10 transactions".
QString viewAllText(size_t count, bool all) {
    return all ? QStringLiteral("Show the first %1 transactions").arg(kFirstLines)
               : QStringLiteral("View all ") + QString::number(count) + QStringLiteral(" transactions");
}

// `all`: every line shows, not the first ten alone; `onAll` hears the button turn it.
QWidget *vatSection(const QString &title, char16_t arrow, quint32 color, const QString &subtitle, const Json &lines,
                    const QString &emptyText, const QString &totalLabel, const Json &total, const QString &name, bool all,
                    std::function<void(bool)> onAll) {
    // This lambda refers to vatSection's own parameters, so it can only run before vatSection
    // returns. The click handler inside it lives longer and therefore captures copies.
    const auto fill = [&](QVBoxLayout *l) {
        if (lines.empty()) {
            QLabel *e = ReportParts::emptyLine(emptyText, name);
            e->setAlignment(Qt::AlignCenter);
            l->addWidget(e);
        }
        // The lines past the first ten are there too, shown once "View all" is pressed: a return's
        // lines must all be open to checking before it goes to SARS.
        QList<QWidget *> more;
        int n = 0;
        for (const Json &line : lines) {
            auto *row = new QWidget();
            // `n` is compared before it is raised: rows 0 to 9 pass, and the eleventh line (n =
            // 10) is the first to go into `more`. Rows go there even when `all` is set, so that
            // the button can hide them later.
            if (n++ >= kFirstLines) {
                more << row;
                if (!all)
                    row->hide(); // not yet in the card: shown from here it would be a window
            }
            row->setObjectName(name + QStringLiteral("Line"));
            auto *rl = new QHBoxLayout(row);
            rl->setContentsMargins(0, 2, 0, 2);
            auto *date = AccountingUi::text(VatReportPage::lineDate(TypeUtil::field(line, "date")), 12, 400, QColor(AccountingUi::kMuted));
            date->setFixedWidth(90);
            rl->addWidget(date);
            const QString description = TypeUtil::textOrNull(TypeUtil::field(line, "description")); // empty when missing
            auto *d = AccountingUi::text(description, 13);
            KitText::setPlainToolTip(d, description);
            d->setMinimumWidth(40);
            // Ignored makes the layout disregard the text's own width: the description takes what
            // the date and the amount leave, down to the 40 pixels set above, and a long one
            // cannot widen the section.
            d->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // Two sections side by side leave a small window little room: a long description goes
            // on over lines rather than being cut mid-word, as a return's lines must be checked.
            d->setWordWrap(true);
            rl->addWidget(d, 1);
            rl->addWidget(AccountingUi::text(AccountingValues::rand(TypeUtil::field(line, "amount")), 13, 600, QColor(color)));
            l->addWidget(row);
        }
        if (lines.size() > size_t(kFirstLines)) {
            const size_t count = lines.size();
            // The handler is a const lambda and could not change a captured bool, hence the shared
            // one. It starts from `all`, so the first press after a rebuild turns what is actually
            // on screen.
            auto open = std::make_shared<bool>(all);
            QPushButton *button = AccountingUi::textButton(viewAllText(count, all), 0, {}, name + QStringLiteral("ViewAll"));
            // Turned in place, so the keyboard stays on the button.
            QObject::connect(button, &QPushButton::clicked, button, [button, more, open, count, onAll] {
                *open = !*open;
                for (QWidget *row : more)
                    row->setVisible(*open);
                button->setText(viewAllText(count, *open));
                button->setAccessibleName(button->text());
                // Tells the page of the choice, as this button and its flag are gone after the
                // next rebuild. An empty function would throw if called, so it is tested first.
                if (onAll)
                    onAll(*open);
            });
            l->addWidget(button, 0, Qt::AlignLeft);
        }
    };
    return ReportParts::section(title, arrow, color, subtitle, fill, totalLabel, total, name);
}
} // namespace vat_report_page_detail

// Makes the parts that stay for the page's life, then connects the signals, and calls rebuild()
// last because that uses nearly every member set here. The first call also picks up settings the
// shared controller may already hold.
VatReportPage::VatReportPage(QWidget *parent) : QWidget(parent) {
    using namespace vat_report_page_detail;
    setObjectName(QStringLiteral("VatReportPage"));
    // The controller is shared and not owned by the page. It is held through a QPointer, which
    // turns null if the controller is destroyed first.
    m_controller = &sharedAccountingController<AccountingReportsController>();
    auto *body = new QWidget();
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(16, 8, 16, 16);
    bl->setSpacing(16);
    m_status = new QWidget();
    m_statusLayout = new QVBoxLayout(m_status);
    m_statusLayout->setContentsMargins(0, 0, 0, 0);
    bl->addWidget(m_status);
    m_bar = new VatPeriodBar();
    bl->addWidget(m_bar);
    // The order in which pages are added is relied on in rebuild(): 0 is the prompt, 1 the busy
    // sign, 2 the report.
    m_stack = new QStackedWidget();
    auto *empty = new QWidget();
    empty->setObjectName(QStringLiteral("vatEmptyState"));
    auto *el = new QVBoxLayout(empty);
    el->addWidget(AccountingUi::icon(0xe8b0, 80, QColor(AccountingUi::kGrey)), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(QStringLiteral("VAT Report (VAT201)"), 18, 600), 0, Qt::AlignCenter);
    el->addWidget(AccountingUi::text(QStringLiteral("Select VAT period and click Generate"), 14, 400, QColor(AccountingUi::kMuted)), 0,
                  Qt::AlignCenter);
    QLabel *replaced = AccountingUi::text(
        QStringLiteral("This report was read again for another period on another page. Press Generate to show this period again."),
        13, 500, QColor(AccountingUi::kRed));
    replaced->setObjectName(QStringLiteral("vatReplaced"));
    replaced->setWordWrap(true);
    replaced->setAlignment(Qt::AlignCenter);
    m_replaced = replaced;
    m_replaced->hide();
    el->addWidget(m_replaced); // the whole width, so that a wrapped message keeps every line
    m_stack->addWidget(empty);
    m_stack->addWidget(AccountingUi::busy());
    m_report = new QWidget();
    m_report->setObjectName(QStringLiteral("vatReport"));
    m_reportLayout = new QVBoxLayout(m_report);
    m_reportLayout->setContentsMargins(0, 0, 0, 0);
    m_reportLayout->setSpacing(16);
    m_stack->addWidget(m_report);
    bl->addWidget(m_stack, 1);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    m_export = new KFloatingActionButton(QStringLiteral("Export VAT201"), 0xe2c4, QColor(kTeal), [] {
        AccountingUi::snack(QStringLiteral("Export VAT201 for SARS submission - Coming soon"), kTeal, 4000);
    });
    m_export->setObjectName(QStringLiteral("vatExport"));
    m_export->setAccessibleName(QStringLiteral("Export VAT201"));
    // Hidden until rebuild() finds a finished report whose figures are still the ones held.
    m_export->hide();
    o.floatingActionButton = m_export;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new CustomAppBar(QStringLiteral("VAT Report"), o));

    connect(m_bar, &VatPeriodBar::stateChanged, this, [this](VatPeriodBar::State state) {
        if (state == VatPeriodBar::State::Generating)
            m_allLines.clear(); // a new report opens with its first ten lines
        rebuild();
    });
    // Changing a date does not alter the report's heading, which reads the generated dates and not
    // the ones being edited.
    connect(m_bar, &VatPeriodBar::periodChanged, this, &VatReportPage::rebuild);
    // Each field announces its own change, so one generation can cause several rebuilds. While the
    // bar is Generating they stop at the busy page, and no half-filled report is built.
    for (Rx<Json> *f : {&m_controller->vatSettings, &m_controller->outputVat, &m_controller->inputVat, &m_controller->vatSummary})
        connect(f, &Notifier::changed, this, &VatReportPage::rebuild);
    connect(&m_controller->isVatRegistered, &Notifier::changed, this, &VatReportPage::rebuild);
    // This field names the period the figures were read for; its change is how the page learns
    // that another page has replaced them.
    connect(&m_controller->vatReportFor, &Notifier::changed, this, &VatReportPage::rebuild);
    connect(&m_controller->vatRegNumber, &Notifier::changed, this, &VatReportPage::rebuild);
    rebuild();
}

// Returns the callback a section's button calls with its new state. It only records the choice and
// does not rebuild, since the button has already turned its rows in place. The guarded pointer
// makes a call after the page is gone do nothing.
std::function<void(bool)> VatReportPage::allLines(const QString &section) {
    QPointer<VatReportPage> self(this);
    return [self, section](bool all) {
        if (!self)
            return;
        if (all)
            self->m_allLines.insert(section);
        else
            self->m_allLines.remove(section);
    };
}

// The comparison is strict: an amount of exactly zero is not payable, and the page then shows the
// refundable side.
bool VatReportPage::isPayable(const Json &summary) { return AccountingValues::amount(TypeUtil::field(summary, "vat_payable")) > Money(); }

// Only text longer than ten characters can carry a time, so a bare "2025-03-31" is never converted
// between zones.
QString VatReportPage::lineDate(const Json &value) {
    const QString t = TypeUtil::textOrNull(value); // empty when missing, never "null"
    // A time with a zone after the date is a moment: its day here ("…T23:30:00Z" is the next day at UTC+2).
    const QDate day = t.size() > 10 ? TypeUtil::dayOf(t) : QDate();
    if (day.isValid())
        return day.toString(Qt::ISODate);
    // Reached by bare dates, by short text and by longer text that gave no valid day. "2025-03-31"
    // comes back whole, longer text is cut to its first ten characters, and "March" stays as it
    // is.
    return t.size() >= 10 ? t.left(10) : t;
}

// Runs on every rebuild whatever the bar's state, so the card depends on the settings held and not
// on whether a report is showing.
void VatReportPage::rebuildStatus() {
    using namespace vat_report_page_detail;
    LayoutReset::clear(m_statusLayout);
    const Json settings = m_controller->vatSettings.get();
    // Until a report brings the school's VAT settings its registration is unknown: "Not VAT
    // Registered" would tell a registered school otherwise (before Generate, or after one failed).
    m_status->setVisible(!settings.empty());
    if (settings.empty())
        return;
    const Json &flag = TypeUtil::field(settings, "is_vat_registered");
    // Either source is enough: a false flag in the settings does not overrule a true one in the
    // controller.
    const bool registered = TypeUtil::toBool(flag) || m_controller->isVatRegistered.get();
    const Json &numberValue = TypeUtil::field(settings, "vat_number");
    // The controller's number stands in only when the settings hold null. A number that is present
    // but blank does not fall back.
    const QString number = numberValue.is_null() ? m_controller->vatRegNumber.get() : TypeUtil::textForm(numberValue);
    const QString statusTint = registered ? QStringLiteral("#E8F5E9") : QStringLiteral("#FFF3E0");
    QWidget *card = ReportParts::tinted(QStringLiteral("vatStatusCard"), statusTint);
    auto *l = new QHBoxLayout(card);
    l->addWidget(AccountingUi::icon(registered ? 0xe86c : 0xe002, 28, QColor(registered ? AccountingUi::kGreen : AccountingUi::kOrange)));
    auto *col = new QVBoxLayout();
    auto *title = AccountingUi::text(registered ? QStringLiteral("VAT Registered") : QStringLiteral("Not VAT Registered"), 15, 700,
                                     AccountingUi::readableOn(registered ? AccountingUi::kGreen : AccountingUi::kOrange, statusTint));
    title->setObjectName(QStringLiteral("vatRegistration"));
    col->addWidget(title);
    if (registered && !number.isEmpty()) {
        auto *n = AccountingUi::text(QStringLiteral("VAT Number: ") + number, 13, 400, QColor(AccountingUi::kMuted));
        n->setObjectName(QStringLiteral("vatNumber"));
        col->addWidget(n);
    }
    l->addLayout(col, 1);
    QPushButton *configure = nullptr;
    if (!registered) {
        configure = AccountingUi::textButton(QStringLiteral("Configure"), 0, [] {
            AccountingUi::snack(QStringLiteral("Configure VAT settings in Accounting Setup"), 0xFF323232, 4000);
        }, QStringLiteral("vatConfigure"));
        l->addWidget(configure);
    }
    m_statusLayout->addWidget(card);
    // Made again after the period bar, "Configure" would come last with Tab; it stands above the
    // bar, so it comes just before the bar's first date.
    auto *first = m_bar->findChild<QPushButton *>(QStringLiteral("vatFromDate"));
    // A registered school has no "Configure", so there is nothing to place in the Tab order.
    if (!configure || !first)
        return;
    QWidget *before = first->previousInFocusChain(); // the control Tab reaches just before the bar
    // The focus chain is a ring that also holds widgets Tab skips, such as labels, so the walk
    // steps back over those. Arriving at `first` again means nothing else in the window takes Tab.
    while (before != first && !(before->focusPolicy() & Qt::TabFocus))
        before = before->previousInFocusChain();
    // "Configure" may already stand just before the bar, and then the order is left alone.
    if (before != first && before != configure)
        QWidget::setTabOrder(before, configure);
}

// Safe to call at any time and as often as signals arrive, since it works everything out anew from
// the bar and the controller. The prompt and busy branches return early and leave the last
// report's widgets unseen in the stack; the next finished report clears them.
void VatReportPage::rebuild() {
    using namespace vat_report_page_detail;
    if (!m_controller)
        return;
    rebuildStatus();
    const VatPeriodBar::State state = m_bar->state();
    // Another VAT page has read another period into the fields since: shown here, its figures
    // would stand under this page's period.
    const QString day = QStringLiteral("yyyy-MM-dd");
    // Both sides are a list of two dates in the same text form, so the format must match the one
    // the controller writes. If this page generated 2025-03-01 to 2025-04-30 and the fields now
    // hold 2025-05-01 to 2025-06-30, the lists differ and the report is withheld.
    const bool replaced = state == VatPeriodBar::State::Generated &&
                          m_controller->vatReportFor.get() !=
                              QStringList{m_bar->generatedFrom().toString(day), m_bar->generatedTo().toString(day)};
    m_replaced->setVisible(replaced);
    m_export->setVisible(state == VatPeriodBar::State::Generated && !replaced);
    if (state == VatPeriodBar::State::Generating) {
        m_stack->setCurrentIndex(1);
        return;
    }
    // The prompt page serves three cases: nothing generated, a failed generation, and figures
    // replaced by another page. Only the last shows the red message.
    if (state != VatPeriodBar::State::Generated || replaced) {
        m_stack->setCurrentIndex(0);
        return;
    }
    m_stack->setCurrentIndex(2);
    LayoutReset::clear(m_reportLayout);
    // One local copy feeds both sections, the figures and the verdict, so they all come from the
    // same summary.
    const Json summary = m_controller->vatSummary.get();

    QWidget *head = ReportParts::heading(QStringLiteral("vatHeader"), QStringLiteral("#E0F2F1"), 0xe8b0, kTeal,
                                         QStringLiteral("VAT Report (VAT201)"), 17,
                                         QStringLiteral("For the period ") + shown(m_bar->generatedFrom()) + QStringLiteral(" to ") +
                                             shown(m_bar->generatedTo()),
                                         QStringLiteral("vatPeriod"));
    auto *sars = AccountingUi::text(QStringLiteral("SARS"), 13, 700, Qt::white);
    sars->setStyleSheet(QStringLiteral("background: #009688; border-radius: 4px; padding: 4px 10px;"));
    // The cast is unchecked: it relies on ReportParts::heading laying its widget out with a
    // QHBoxLayout, and another layout type there would not be caught by the compiler.
    static_cast<QHBoxLayout *>(head->layout())->addWidget(sars);
    m_reportLayout->addWidget(head);

    auto *sides = new QWidget();
    auto *sl = new QHBoxLayout(sides);
    sl->setContentsMargins(0, 0, 0, 0);
    // "vatOutput" is both the prefix of the rows' and button's object names and the key in
    // m_allLines. The key looked up and the one given to allLines() must be the same, or the
    // section closes again on the next rebuild. Equal stretch shares the width, and top alignment
    // keeps the shorter section from being stretched.
    sl->addWidget(vatSection(QStringLiteral("Output VAT (Sales)"), 0xe5d8, AccountingUi::kRed, QStringLiteral("VAT collected from customers"),
                             m_controller->outputVat.get(), QStringLiteral("No output VAT transactions"), QStringLiteral("Total Output VAT"),
                             TypeUtil::field(summary, "total_output_vat"), QStringLiteral("vatOutput"),
                             m_allLines.contains(QStringLiteral("vatOutput")), allLines(QStringLiteral("vatOutput"))),
                  1, Qt::AlignTop);
    sl->addWidget(vatSection(QStringLiteral("Input VAT (Purchases)"), 0xe5db, AccountingUi::kGreen, QStringLiteral("VAT paid to suppliers"),
                             m_controller->inputVat.get(), QStringLiteral("No input VAT transactions"), QStringLiteral("Total Input VAT"),
                             TypeUtil::field(summary, "total_input_vat"), QStringLiteral("vatInput"),
                             m_allLines.contains(QStringLiteral("vatInput")), allLines(QStringLiteral("vatInput"))),
                  1, Qt::AlignTop);
    m_reportLayout->addWidget(sides);

    // Decided once for the tint, the third figure, the icon and the verdict, so they cannot
    // disagree. The amounts are the backend's and nothing is subtracted here: a vat_payable of
    // 1500 gives the red card and "You owe SARS", while 0 gives the green one with vat_refundable.
    const bool payable = isPayable(summary);
    const QString tint = payable ? QStringLiteral("#FFEBEE") : QStringLiteral("#E8F5E9");
    QWidget *card = ReportParts::tinted(QStringLiteral("vatSummaryCard"), tint);
    // The figures and the verdict lie on the card's tint.
    const quint32 red = AccountingUi::readableOn(AccountingUi::kRed, tint).rgba();
    const quint32 green = AccountingUi::readableOn(AccountingUi::kGreen, tint).rgba();
    auto *cl = new QVBoxLayout(card);
    auto *blocks = new QHBoxLayout();
    blocks->addStretch();
    blocks->addWidget(ReportParts::centredFigure(QStringLiteral("Output VAT"), TypeUtil::field(summary, "total_output_vat"), red,
                                                 QStringLiteral("vatSumOutput")));
    blocks->addWidget(AccountingUi::text(QStringLiteral("-"), 24, 700));
    blocks->addWidget(ReportParts::centredFigure(QStringLiteral("Input VAT"), TypeUtil::field(summary, "total_input_vat"), green,
                                                 QStringLiteral("vatSumInput")));
    blocks->addWidget(AccountingUi::text(QStringLiteral("="), 24, 700));
    // Both outcomes carry the same object name, so the result is found by one name whichever way
    // it falls.
    blocks->addWidget(payable ? ReportParts::centredFigure(QStringLiteral("VAT Payable"), TypeUtil::field(summary, "vat_payable"), red,
                                                           QStringLiteral("vatSumResult"))
                              : ReportParts::centredFigure(QStringLiteral("VAT Refundable"), TypeUtil::field(summary, "vat_refundable"), green,
                                                           QStringLiteral("vatSumResult")));
    blocks->addStretch();
    cl->addLayout(blocks);
    auto *line = new QHBoxLayout();
    line->addStretch();
    line->addWidget(AccountingUi::icon(payable ? 0xe002 : 0xe86c, 32, QColor(payable ? AccountingUi::kRed : AccountingUi::kGreen)));
    auto *verdict = AccountingUi::text(payable ? QStringLiteral("You owe SARS ") + AccountingValues::rand(TypeUtil::field(summary, "vat_payable"))
                                               : QStringLiteral("SARS owes you ") +
                                                     AccountingValues::rand(TypeUtil::field(summary, "vat_refundable")),
                                       16, 700, QColor::fromRgba(payable ? red : green));
    verdict->setObjectName(QStringLiteral("vatVerdict"));
    line->addWidget(verdict);
    line->addStretch();
    cl->addLayout(line);
    m_reportLayout->addWidget(card);
}
