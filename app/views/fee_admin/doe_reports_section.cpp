/*
 * Lets the user choose a report type, a year and a quarter, asks FeesService for the report and
 * lays the reply out as a panel. Choices and requests change the member state first and then call
 * refresh(), which sets the controls from that state and has showResult() rebuild the panel.
 * m_choices counts the changes of choice, so a reply that arrives after one can be told from a
 * current one. m_resultTexts collects the panel's wording in the order it is built.
 */
#include "views/fee_admin/doe_reports_section.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/async.h"
#include "core/clock.h"
#include "services/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/money/money_format.h"
#include "utils/type_util.h"
#include "views/fee_admin/fee_admin_replies.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/buttons/button_ring.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/material_icons.h"

namespace doe_reports_section_detail {
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kDark(0x21, 0x21, 0x21);

// Returns a reference to one of its arguments, so empty has to be a variable that outlives the use
// of the result. An array, a string or null in the reply is treated as an object with no fields.
const Json &mapOr(const Json &value, const Json &empty) { return value.is_object() ? value : empty; }
// A value in text form; "0" when absent.
QString shown(const Json &v) { return v.is_null() ? QStringLiteral("0") : TypeUtil::textForm(v); }
// A category's count: 0 when absent, a number sent as text read as one, a real's fraction dropped;
// a count past what a whole number holds (1e300) is a dash, not the garbage its cast would give.
QString countText(const Json &v) {
    if (v.is_null())
        return QStringLiteral("0");
    if (const std::optional<qint64> n = TypeUtil::wholeNumber(v))
        return QString::number(*n);
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        // The largest qint64 is about 9.223e18; the bound stays below it, since casting a real
        // beyond that range is undefined.
        if (std::isfinite(d) && std::fabs(d) < 9.2e18)
            return QString::number(qint64(d));
        return QStringLiteral("—");
    }
    return QStringLiteral("0");
}

// The widget is returned without a parent, so the caller's layout has to take it. Each call also
// appends "label: value" to texts, which makes the order of the calls the order of the texts. With
// plain set, colour has no effect.
QWidget *statChip(const QString &label, const QString &value, const QColor &colour, bool plain, QStringList &texts) {
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("doeStatChip"));
    w->setAttribute(Qt::WA_StyledBackground);
    QColor fill = colour, frame = colour;
    // Alpha 25 and 50 of 255 make a fill of about a tenth and a frame of about a fifth of the
    // colour's strength. HexArgb keeps the alpha in the name, which the default format leaves out.
    fill.setAlpha(25);
    frame.setAlpha(50);
    w->setStyleSheet(plain ? QStringLiteral("#doeStatChip { background: #F5F5F5; border: 1px solid #BDBDBD; border-radius: 8px; }")
                           : QStringLiteral("#doeStatChip { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                 .arg(fill.name(QColor::HexArgb), frame.name(QColor::HexArgb)));
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(10, 6, 10, 6);
    c->addWidget(FeeAdminUi::text(label, 11, kGrey));
    c->addWidget(FeeAdminUi::text(value, 16, plain ? kDark : colour, 700));
    texts << label + QStringLiteral(": ") + value;
    return w;
}

QWidget *box(const QString &label, const QString &value, const QString &background, const QColor &colour, QStringList &texts) {
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("doeBox"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#doeBox { background: %1; border-radius: 8px; }").arg(background));
    auto *c = new QVBoxLayout(w);
    c->addWidget(FeeAdminUi::text(label, 12, kGrey));
    c->addWidget(FeeAdminUi::text(value, 20, colour, 700));
    texts << label + QStringLiteral(": ") + value;
    return w;
}

QWidget *line(const QString &label, const QString &value, QStringList &texts) {
    auto *w = new QWidget();
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 2, 0, 2);
    r->addWidget(FeeAdminUi::text(label, 13, kDark), 1);
    r->addWidget(FeeAdminUi::text(value, 13, kDark, 700));
    texts << label + QStringLiteral(": ") + value;
    return w;
}
} // namespace doe_reports_section_detail

// The value is both the key sent to the service and the tail of the radio button's object name, by
// which selectType() finds the button. refresh() also compares with "quarterly" to show the
// quarter box. The list is static, so the reference stays valid after the call.
const QList<DoEReportsSection::ReportType> &DoEReportsSection::reportTypes() {
    static const QList<ReportType> list = {
        {"quarterly", "Quarterly Report", "Fee exemption statistics for a quarter"},
        {"annual", "Annual Report", "Full year exemption summary"},
        {"exemption_summary", "Exemption Summary", "Detailed list of all approved exemptions"},
        {"quintile_report", "Quintile Report", "Breakdown by grade and quintile"},
    };
    return list;
}

DoEReportsSection::DoEReportsSection(QWidget *parent) : QWidget(parent) {
    using namespace doe_reports_section_detail;
    setObjectName(QStringLiteral("doeReportsSection"));
    m_year = Clock::now().date().year();
    QVBoxLayout *col = FeeAdminUi::sectionColumn(this);
    col->addWidget(FeeAdminUi::infoBox(QStringLiteral("assessment"), QColor(0x8E, 0x24, 0xAA), QStringLiteral("DoE Compliance Reports"),
                                       QStringLiteral("Generate reports for Department of Education quarterly submissions and internal tracking."),
                                       QColor(0xF3, 0xE5, 0xF5))); // purple shade 50

    col->addWidget(FeeAdminUi::text(QStringLiteral("Select Report Type"), 16, kDark, 700));
    m_types = new QButtonGroup(this);
    m_types->setExclusive(true);
    for (const ReportType &t : reportTypes()) {
        auto *r = new QRadioButton(t.label);
        r->setObjectName(QStringLiteral("doeType_") + t.value);
        r->setAccessibleName(t.label);
        r->setAccessibleDescription(t.description);
        m_types->addButton(r);
        col->addWidget(r);
        auto *d = FeeAdminUi::text(t.description, 12, kGrey);
        d->setContentsMargins(24, 0, 0, 0);
        col->addWidget(d);
        const QString value = t.value;
        // clicked is sent for a press and not for setChecked(), so selectType() can check the
        // button without calling itself again.
        connect(r, &QRadioButton::clicked, this, [this, value] { selectType(value); });
    }

    auto *choices = new QHBoxLayout();
    m_yearBox = new QComboBox();
    m_yearBox->setObjectName(QStringLiteral("doeYear"));
    m_yearBox->setAccessibleName(QStringLiteral("Year"));
    // The current year and the four before it, newest first: 2025 gives 2025 down to 2021.
    for (int y = m_year; y > m_year - 5; --y)
        m_yearBox->addItem(QString::number(y), y);
    // activated, unlike currentIndexChanged, is sent only when the user picks an entry, so the
    // indexes refresh() sets do not count as choices.
    connect(m_yearBox, &QComboBox::activated, this, [this](int i) { selectYear(m_yearBox->itemData(i).toInt()); });
    m_quarterBox = new QComboBox();
    m_quarterBox->setObjectName(QStringLiteral("doeQuarter"));
    m_quarterBox->setAccessibleName(QStringLiteral("Quarter"));
    m_quarterBox->setPlaceholderText(QStringLiteral("Quarter"));
    const char *quarters[] = {"Q1 (Jan-Mar)", "Q2 (Apr-Jun)", "Q3 (Jul-Sep)", "Q4 (Oct-Dec)"};
    for (int q = 1; q <= 4; ++q)
        m_quarterBox->addItem(QString::fromLatin1(quarters[q - 1]), q);
    m_quarterBox->setCurrentIndex(-1);
    connect(m_quarterBox, &QComboBox::activated, this, [this](int i) { selectQuarter(m_quarterBox->itemData(i).toInt()); });
    choices->addWidget(FeeAdminUi::text(QStringLiteral("Year"), 13, kGrey));
    choices->addWidget(m_yearBox, 1);
    choices->addWidget(m_quarterBox, 1);
    col->addLayout(choices);

    m_button = FeeAdminUi::sectionButton(QStringLiteral("Generate Report"), QStringLiteral("doeGenerate"), QStringLiteral("file_download"),
                                         QStringLiteral("#8E24AA"), QStringLiteral("#CE93D8"), QStringLiteral("#4A148C"));
    connect(m_button, &QPushButton::clicked, this, [this] { fireAndForget(generateReport(), QStringLiteral("DoE report")); });
    col->addWidget(m_button);
    m_panelHolder = new QVBoxLayout();
    col->addLayout(m_panelHolder);
    col->addStretch(1);
    refresh();
}

// Also works when called from code, as it checks the matching button itself. Picking a value, even
// the one already set, drops the shown report and makes a request under way out of date.
void DoEReportsSection::selectType(const QString &value) {
    m_type = value;
    ++m_choices;
    m_result.reset();
    for (QAbstractButton *b : m_types->buttons())
        if (b->objectName() == QStringLiteral("doeType_") + value)
            b->setChecked(true);
    refresh();
}

void DoEReportsSection::selectYear(int year) {
    m_year = year;
    ++m_choices;
    m_result.reset();
    refresh();
}

void DoEReportsSection::selectQuarter(int quarter) {
    m_quarter = quarter;
    ++m_choices;
    m_result.reset();
    refresh();
}

void DoEReportsSection::refresh() {
    // m_type without a value compares unequal to any text, so the quarter box is hidden until the
    // quarterly type is chosen.
    m_quarterBox->setVisible(m_type == QStringLiteral("quarterly"));
    // Quarter 3 is index 2; with no quarter, -1 brings back the placeholder.
    m_quarterBox->setCurrentIndex(m_quarter ? *m_quarter - 1 : -1);
    // findData() gives -1 for a year outside the five listed, and the box then shows no entry.
    m_yearBox->setCurrentIndex(m_yearBox->findData(m_year));
    m_button->setEnabled(!m_generating);
    m_button->setText(m_generating ? QStringLiteral("Generating...") : QStringLiteral("Generate Report"));
    // A small white ring turns in the download icon's place while the report is made.
    ButtonRing::setTurning(m_button, m_generating, Qt::white);
    showResult();
}

QCoro::Task<> DoEReportsSection::generateReport() {
    // The section can be deleted while the reply is awaited. This pointer lives in the coroutine
    // and turns null then, so it is checked after the wait before any member is touched.
    QPointer<DoEReportsSection> alive(this);
    if (m_generating)
        co_return;
    if (!m_type) {
        const QString problem = QStringLiteral("Please select a report type");
        FeeAdminUi::notice(problem, true);
        // The types are chosen by their buttons: the first takes the keyboard and says why.
        if (const QList<QAbstractButton *> types = m_types->buttons(); !types.isEmpty())
            KitKeyboard::toRefusedField(types.first(), problem);
        co_return;
    }
    // The button goes off while the report is made; pressed from the keyboard, the keyboard waits
    // beside it (else it went on to the next control, which the next Space pressed or typed into).
    KitKeyboard::setOffKeepingKeyboard(m_button, true, m_button->parentWidget());
    // Set before the first wait, so that another call meanwhile returns at the check above.
    m_generating = true;
    m_result.reset();
    // Has to follow the keyboard call: refresh() disables the button, and a disabled widget loses
    // the focus.
    refresh();
    // The choices are copied because the members can change during the wait. m_choices is the mark
    // to compare with afterwards: if the year is changed meanwhile, 4 has become 5 and the reply
    // is dropped.
    const QString type = *m_type;
    const int year = m_year;
    const int choices = m_choices;
    std::optional<qint64> quarter;
    if (m_quarter)
        quarter = *m_quarter;
    // Taken before the request is made, so it stands for the school and session that asked.
    const SentFor sender = SentFor::now();
    QCoro::Task<Json> call = services::FeesService::instance().generateDoEReport(type, year, quarter);
    std::optional<Json> reply = co_await FeeAdminUi::succeededReply(this, std::move(call), QStringLiteral("Failed to generate DoE report"),
                                                                    QStringLiteral("Failed to generate report: "), sender);
    if (!alive)
        co_return;
    // A report for choices changed meanwhile is not the one now asked for, nor one of another
    // school or session: it is not shown.
    if (choices == m_choices && sender.stillHere())
        m_result = std::move(reply); // none when it failed
    // Reached for a kept reply, a failed one and a dropped one alike; otherwise the button would
    // stay off. After a dropped reply m_result is still empty, and the user has to press again.
    m_generating = false;
    refresh();
    KitKeyboard::setOffKeepingKeyboard(m_button, false, m_button->parentWidget());
}

// Rebuilds the panel from nothing on every refresh(). With no report the old panel and its texts
// are gone and none replaces them, which is also how a new choice clears the screen.
void DoEReportsSection::showResult() {
    using namespace doe_reports_section_detail;
    FeeAdminUi::dropPanel(m_panel);
    m_resultTexts.clear();
    if (!m_result)
        return;
    const Json &r = *m_result;
    // Declared here because stats, percentages and byCategory may refer to it until the end of the
    // function.
    const Json empty = Json::object();
    auto *body = new QWidget();
    auto *col = new QVBoxLayout(body);
    auto *head = new QHBoxLayout();
    const Json &type = TypeUtil::field(r, "report_type");
    const QString title = QStringLiteral("Report: ") + (type.is_null() ? QStringLiteral("N/A") : TypeUtil::textForm(type).toUpper());
    head->addWidget(FeeAdminUi::text(title, 17, kDark, 700), 1);
    const Json &period = TypeUtil::field(r, "period");
    // A period that is not text leaves an empty label and an empty entry in m_resultTexts, so
    // title, period and school hold the first three places in any report; EMIS is added only when
    // present.
    const QString periodText = period.is_string() ? jsonString(period) : QString();
    head->addWidget(FeeAdminUi::text(periodText, 13, kGrey));
    col->addLayout(head);
    m_resultTexts << title << periodText;
    const Json &school = TypeUtil::field(r, "school_name");
    const QString schoolText = school.is_string() ? jsonString(school) : QString();
    col->addWidget(FeeAdminUi::text(schoolText, 13, kGrey));
    m_resultTexts << schoolText;
    const Json &emis = TypeUtil::field(r, "emis_number");
    if (!emis.is_null()) {
        col->addWidget(FeeAdminUi::text(QStringLiteral("EMIS: ") + TypeUtil::textForm(emis), 12, kGrey));
        m_resultTexts << QStringLiteral("EMIS: ") + TypeUtil::textForm(emis);
    }
    col->addWidget(FeeAdminUi::divider());
    const Json &stats = mapOr(TypeUtil::field(r, "statistics"), empty);
    // An absent or empty statistics object skips the chips and both boxes, so the percentages are
    // not shown on their own even when the reply has them.
    if (!stats.empty()) {
        col->addWidget(FeeAdminUi::text(QStringLiteral("Statistics"), 14, kDark, 700));
        m_resultTexts << QStringLiteral("Statistics");
        auto *chips = new QWidget();
        auto *flow = new KFlowLayout(chips, 8, 8);
        flow->addWidget(statChip(QStringLiteral("Total Learners"), shown(TypeUtil::field(stats, "total_learners")), kGrey, true, m_resultTexts));
        flow->addWidget(statChip(QStringLiteral("Applications"), shown(TypeUtil::field(stats, "total_applications")), kGrey, true, m_resultTexts));
        flow->addWidget(statChip(QStringLiteral("Approved"), shown(TypeUtil::field(stats, "approved")), QColor(0x43, 0xA0, 0x47), false, m_resultTexts));
        flow->addWidget(statChip(QStringLiteral("Pending"), shown(TypeUtil::field(stats, "pending")), QColor(0xFB, 0x8C, 0x00), false, m_resultTexts));
        flow->addWidget(statChip(QStringLiteral("Rejected"), shown(TypeUtil::field(stats, "rejected")), QColor(0xE5, 0x39, 0x35), false, m_resultTexts));
        col->addWidget(chips);
        const Json &percentages = mapOr(TypeUtil::field(r, "percentages"), empty);
        auto *boxes = new QHBoxLayout();
        boxes->addWidget(box(QStringLiteral("Exemption Rate"),
                             FeeAdminReplies::percentText(TypeUtil::field(percentages, "exemption_rate")),
                             QStringLiteral("#E8F5E9"), QColor(0x2E, 0x7D, 0x32), m_resultTexts));
        // A total too large to hold is a dash: R 0 would say nothing was exempted.
        const QString totalText = FeeAdminReplies::amountText(TypeUtil::field(stats, "total_exemption_value"), MoneyFormat{.decimals = 0});
        boxes->addWidget(box(QStringLiteral("Total Exemption Value"), totalText, QStringLiteral("#E3F2FD"),
                             QColor(0x15, 0x65, 0xC0), m_resultTexts));
        col->addLayout(boxes);
    }
    const Json &byCategory = mapOr(TypeUtil::field(r, "by_category"), empty);
    // One category is enough to show all three lines; those not in the reply read 0.
    if (!byCategory.empty()) {
        col->addWidget(FeeAdminUi::text(QStringLiteral("By Category"), 14, kDark, 700));
        m_resultTexts << QStringLiteral("By Category");
        col->addWidget(line(QStringLiteral("Quintile 1-3"), countText(TypeUtil::field(byCategory, "quintile_1_3")), m_resultTexts));
        col->addWidget(line(QStringLiteral("Indigent"), countText(TypeUtil::field(byCategory, "indigent")), m_resultTexts));
        col->addWidget(line(QStringLiteral("Section 40 Means Test"),
                            countText(TypeUtil::field(byCategory, "section_40_means_test")), m_resultTexts));
    }
    col->addWidget(FeeAdminUi::divider());
    const Json &generated = TypeUtil::field(r, "generated_at");
    const QString footer = QStringLiteral("Generated: ") + (generated.is_null() ? QString() : TypeUtil::textForm(generated));
    col->addWidget(FeeAdminUi::text(footer, 11, kGrey));
    m_resultTexts << footer;
    // Kept so that the next showResult() can drop this panel before adding another.
    m_panel = FeeAdminUi::addPanel(m_panelHolder, body, QStringLiteral("doeResult"));
}
