/*
 * Shows a school's discipline statistics as summary cards, an optional detentions block and a bar
 * list by grade. setData keeps a changed map in m_data and calls rebuild, which empties the column
 * and creates the blocks afresh from that map, so no block is updated in place. Rows with a count
 * above zero carry a key such as "minor" or "grade_10"; a press goes through tap to the drill-down
 * callback given to the constructor.
 */
#include "discipline_tracking_section.h"

#include <QLabel>
#include <QVBoxLayout>

#include "models/dashboard/section_values.h"
#include "utils/type_util.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace discipline_tracking_section_detail {
// Icons, dots and the high risk chevron use these shades as they are; figures and the completion
// rate written in them are darkened by ink, without which yellow and orange would be hard to read
// on white.
const QColor kRed(0xD32F2F), kOrange(0xF57C00), kYellow(0xFBC02D), kGreen(0x388E3C), kGrey(0x757575);
} // namespace discipline_tracking_section_detail

DisciplineTrackingSection::DisciplineTrackingSection(std::function<void(const QString &)> onDrillDown, QWidget *parent)
    : QWidget(parent), m_onDrillDown(std::move(onDrillDown)), m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("disciplineTracking"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    // Builds once from the empty map, so the section has its cards, with zeros, before any data
    // arrives.
    rebuild();
}

// An unchanged map leaves the widgets alone, so a reload with the same figures does not take the
// focus from a row.
void DisciplineTrackingSection::setData(const Json &data) {
    if (DashboardParts::takeData(data, m_data, m_built))
        rebuild();
}

// m_summaries is tested because it is set only by rebuild. Right after a rebuild the answer is
// false until the new row has had its resize event.
bool DisciplineTrackingSection::summariesSideBySide() const { return m_summaries && m_summaries->sideBySide(); }

void DisciplineTrackingSection::tap(const QString &key) const {
    // The call runs on a local copy, so the function object stays alive until it returns even if
    // the callback brings about the end of this section. An empty callback makes the tap do
    // nothing.
    const auto f = m_onDrillDown;
    if (f)
        f(key);
}

// Everything created here replaces what the column held, so pointers to earlier cards or rows must
// not be kept across a call; m_summaries is set anew for that reason.
void DisciplineTrackingSection::rebuild() {
    m_built = true;
    LayoutReset::clear(m_column);
    m_column->addWidget(DashboardParts::text(QStringLiteral("Track incidents, suspensions, and behavioral patterns"), this,
                                             QStringLiteral("color: #757575;")));
    // The cards are created with the section as parent and move under this row when its layout
    // takes them. They stand side by side above 900 pixels.
    m_summaries = new DashboardRow(900, this);
    m_summaries->add(incidents());
    m_summaries->add(suspensions());
    m_summaries->add(repeatOffenders());
    m_column->addWidget(m_summaries);
    // Detentions are left out when the map has no entry for them. An entry that is not a map, such
    // as a list or a string, also shows nothing, because detentions then returns null.
    if (!SectionValues::at(m_data, "detentions").is_null())
        if (QWidget *d = detentions())
            m_column->addWidget(d);
    m_column->addWidget(byGrade());
}

QWidget *DisciplineTrackingSection::incidents() {
    using namespace discipline_tracking_section_detail;
    using SectionValues::wholeAt;
    const qint64 minor = wholeAt(m_data, "minor_incidents"), major = wholeAt(m_data, "major_incidents"),
                 serious = wholeAt(m_data, "serious_incidents");
    // The total is the sum of the three kinds, so the big figure agrees with the rows below it: 4
    // minor, 2 major and 1 serious give 7.
    const qint64 total = minor + major + serious;
    QFrame *c = DashboardParts::card(this, QStringLiteral("incidentsCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("report"), QStringLiteral("Total Incidents"), kRed, c));
    // The trend sets this total against the previous period's; when there is no trend to show, the
    // line is left out and the figure follows the heading directly.
    if (const auto trend = SectionValues::incidentTrend(total, wholeAt(m_data, "previous_period_total")))
        v->addWidget(DashboardParts::text(trend->text, c, QStringLiteral("font-size: 11px; color: %1;").arg(DashboardParts::ink(trend->color).name()),
                                          QStringLiteral("incidentTrend")));
    v->addWidget(DashboardParts::bigNumber(QString::number(total), QColor(0x212121), c));
    // One key serves twice: with "row_" in front it names the widget, and alone it is what the
    // drill-down receives.
    const struct {
        const char *label;
        qint64 count;
        QColor color;
        const char *key;
    } rows[] = {{"Minor", minor, kYellow, "minor"}, {"Major", major, kOrange, "major"}, {"Serious", serious, kRed, "serious"}};
    for (const auto &r : rows) {
        // Made a QString here so that the lambda can hold its own copy; the table and the loop
        // variable are gone by the time a row is pressed.
        const QString key = QString::fromLatin1(r.key);
        v->addWidget(DashboardParts::dotRow(c, QStringLiteral("row_") + key, QString::fromLatin1(r.label), QString::number(r.count),
                                            r.color, r.count > 0, [this, key] { tap(key); }));
    }
    // Takes up spare height at the bottom, so the rows stay together under the figure.
    v->addStretch();
    return c;
}

QWidget *DisciplineTrackingSection::suspensions() {
    using namespace discipline_tracking_section_detail;
    const qint64 active = SectionValues::wholeAt(m_data, "active_suspensions");
    const qint64 completed = SectionValues::wholeAt(m_data, "completed_suspensions");
    QFrame *c = DashboardParts::card(this, QStringLiteral("suspensionsCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("block"), QStringLiteral("Suspensions"), kRed, c));
    // Active and completed are added up: 3 and 5 show as 8. A zero in either keeps its row, which
    // then has no chevron and takes no tap.
    v->addWidget(DashboardParts::bigNumber(QString::number(active + completed), QColor(0x212121), c));
    v->addWidget(DashboardParts::dotRow(c, QStringLiteral("row_suspension_active"), QStringLiteral("Active"), QString::number(active),
                                        kRed, active > 0, [this] { tap(QStringLiteral("suspension_active")); }));
    v->addWidget(DashboardParts::dotRow(c, QStringLiteral("row_suspension_completed"), QStringLiteral("Completed"),
                                        QString::number(completed), kGrey, completed > 0,
                                        [this] { tap(QStringLiteral("suspension_completed")); }));
    v->addStretch();
    return c;
}

QWidget *DisciplineTrackingSection::repeatOffenders() {
    using namespace discipline_tracking_section_detail;
    // Read from its own entry and not derived from the repeat offender figure, so the two numbers
    // in this card come from the data independently.
    const qint64 highRisk = SectionValues::wholeAt(m_data, "high_risk_count");
    QFrame *c = DashboardParts::card(this, QStringLiteral("repeatOffendersCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("person_off"), QStringLiteral("Repeat Offenders"), kOrange, c));
    v->addWidget(DashboardParts::bigNumber(QString::number(SectionValues::wholeAt(m_data, "repeat_offenders")), QColor(0x212121), c));
    const bool active = highRisk >= 1;
    const QColor ink = active ? kRed : kGrey;
    // The lambda is wrapped in std::function because a lambda and nullptr have no common type for
    // the conditional. The empty function is what makes tapRow disable the strip when nobody is at
    // high risk.
    auto *strip = DashboardParts::tapRow(c, QStringLiteral("highRiskStrip"),
                                         QStringLiteral("High Risk (3+ incidents): ") + QString::number(highRisk), true,
                                         active ? std::function<void()>([this] { tap(QStringLiteral("high_risk")); }) : nullptr);
    if (!active)
        strip->setFocusPolicy(Qt::NoFocus);
    strip->setProperty("tappable", active);
    // Setting a style sheet replaces the one from tapRow as a whole, so the focus mark has to be
    // given again; here it is a border, which shows on the tinted background.
    strip->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 8px; border: none; }"
                                        "QPushButton:focus { border: 2px solid #1976D2; }")
                             .arg(active ? QStringLiteral("#FFEBEE") : QStringLiteral("#F5F5F5")));
    // The cast relies on tapRow having given the button a QHBoxLayout. The margins are wider than
    // its own to keep the parts off the rounded edge.
    auto *row = static_cast<QHBoxLayout *>(strip->layout());
    row->setContentsMargins(10, 6, 10, 6);
    row->addWidget(DashboardParts::passive(MaterialIcons::label(DashboardParts::icon("priority_high"), 18, ink, strip)));
    row->addWidget(DashboardParts::passive(DashboardParts::text(QStringLiteral("High Risk (3+ incidents)"), strip, QStringLiteral("color: #212121;"))), 1);
    // The number goes through ink to read on the pale red or grey strip, while the icon and the
    // chevron keep the plain shade.
    row->addWidget(DashboardParts::passive(DashboardParts::text(QString::number(highRisk), strip,
                                                                QStringLiteral("font-weight: 700; color: %1;").arg(DashboardParts::ink(ink).name()),
                                                                QStringLiteral("rowValue"))));
    if (active)
        row->addWidget(DashboardParts::passive(MaterialIcons::label(MaterialIcons::chevronRight, 18, ink, strip)));
    v->addWidget(strip);
    v->addStretch();
    return c;
}

// Returns null when there is nothing to show, a grey card with a notice when detentions are
// switched off, or else the full card. The caller must test the result before adding it.
QWidget *DisciplineTrackingSection::detentions() {
    using namespace discipline_tracking_section_detail;
    const Json &d = SectionValues::at(m_data, "detentions");
    if (!d.is_object())
        return nullptr;
    const Json &enabled = SectionValues::at(d, "enabled");
    // Off only when the school switched it off (false, 0, "0"); absent or unreadable stays on.
    if (TypeUtil::parseBool(enabled) == false) {
        // This card ends here without figures, even if the map carries some, so leftover counts of
        // a switched-off feature do not show.
        QFrame *c = DashboardParts::card(this, QStringLiteral("detentionsCard"), QColor(0xF5F5F5));
        auto *v = DashboardParts::column(c);
        v->addWidget(DashboardParts::heading(DashboardParts::icon("event_busy"), QStringLiteral("Detentions"), kGrey, c));
        v->addWidget(DashboardParts::text(QStringLiteral("Not Enabled"), c, QStringLiteral("color: #757575;"),
                                          QStringLiteral("detentionsNotEnabled")));
        return c;
    }
    QFrame *c = DashboardParts::card(this, QStringLiteral("detentionsCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("event"), QStringLiteral("Detentions"), kOrange, c));
    const Json &rateValue = SectionValues::at(d, "completion_rate");
    // A rate that is not a number, for example one sent as text, counts as 0, and the line is then
    // left out. The value is a percentage, not a fraction: 80 shows in green, 79.9 in orange.
    const double rate = rateValue.is_number() ? SectionValues::real(rateValue) : 0;
    if (rate > 0)
        v->addWidget(DashboardParts::text(SectionValues::oneDecimal(rate) + QStringLiteral("% completion rate"), c,
                                          QStringLiteral("font-size: 11px; color: %1;").arg(DashboardParts::ink(rate >= 80 ? kGreen : kOrange).name()),
                                          QStringLiteral("detentionRate")));
    // The total comes from its own entry, unlike the incidents card, so it need not equal the sum
    // of the rows below.
    v->addWidget(DashboardParts::bigNumber(QString::number(SectionValues::wholeAt(d, "total")), QColor(0x212121), c));
    const qint64 pending = SectionValues::wholeAt(d, "pending"), completed = SectionValues::wholeAt(d, "completed"),
                 overdue = SectionValues::wholeAt(d, "overdue");
    v->addWidget(DashboardParts::dotRow(c, QStringLiteral("row_detention_pending"), QStringLiteral("Pending"), QString::number(pending),
                                        kOrange, pending > 0, [this] { tap(QStringLiteral("detention_pending")); }));
    v->addWidget(DashboardParts::dotRow(c, QStringLiteral("row_detention_completed"), QStringLiteral("Completed"),
                                        QString::number(completed), kGreen, completed > 0,
                                        [this] { tap(QStringLiteral("detention_completed")); }));
    // Overdue appears only when there are some, unlike the two rows above, which stay at zero. The
    // condition already ensures a count, so the row is tappable without a further test.
    if (overdue > 0)
        v->addWidget(DashboardParts::dotRow(c, QStringLiteral("row_detention_overdue"), QStringLiteral("Overdue (>7 days)"),
                                            QString::number(overdue), kRed, true, [this] { tap(QStringLiteral("detention_overdue")); }));
    // Counts learners, not detentions, so it can be lower than the pending figure. It is a plain
    // label and leads nowhere.
    const qint64 waiting = SectionValues::wholeAt(d, "learners_with_pending");
    if (waiting > 0) {
        auto *note = DashboardParts::text(QString::number(waiting) + QStringLiteral(" learners with pending detentions"), c,
                                          QStringLiteral("background: #E3F2FD; color: #1565C0; border-radius: 6px; padding: 6px;"),
                                          QStringLiteral("pendingNote"));
        v->addWidget(note);
    }
    return c;
}

QWidget *DisciplineTrackingSection::byGrade() {
    const Json &list = SectionValues::listAt(m_data, "incidents_by_grade");
    if (list.empty())
        return DashboardParts::noGradeData(this);
    // A first pass finds the highest count, because the bars are scaled to it and not to the sum;
    // its bar fills the whole track.
    qint64 largest = 0;
    for (const Json &item : list)
        largest = std::max(largest, SectionValues::wholeAt(item, "count"));
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("incidentsByGrade"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(DashboardParts::text(QStringLiteral("Incidents by Grade"), box, QStringLiteral("font-weight: 700; font-size: 15px;")));
    for (const Json &item : list) {
        // Entries without a grade come out as "Unknown" and share the key "grade_Unknown", so a
        // tap on any of them asks for the same list.
        const QString grade = SectionValues::textAt(item, "grade", QStringLiteral("Unknown"));
        const qint64 count = SectionValues::wholeAt(item, "count");
        // Counts of 4, 10 and 0 give 0.4, 1.0 and 0. If no grade has an incident, the test avoids
        // dividing by zero and all bars stay empty.
        const double fraction = largest < 1 ? 0 : double(count) / double(largest);
        const QString key = QStringLiteral("grade_") + grade;
        // A grade at zero keeps its line but takes no tap. The key is captured by value, since the
        // loop moves on before a press, and it matches the drillKey property that gradeBar sets.
        v->addWidget(DashboardParts::gradeBar(box, grade, QString::number(count), fraction, count >= 1, QColor(0xEF5350), 80,
                                              [this, key] { tap(key); }));
    }
    return box;
}
