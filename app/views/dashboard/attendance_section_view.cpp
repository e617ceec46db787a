/*
 * Turns one attendance reply into a column of cards, and builds the whole column anew when the
 * reply or the width class changes. setData and resizeEvent are the two triggers after
 * construction; both lead to rebuild, which clears the layout and asks the card methods for fresh
 * widgets made from m_data. The chart pointers are the only widgets the section remembers between
 * builds, and rebuild resets them first. Numbers are read through SectionValues, so that the
 * charts can tell an unreadable value from a zero. A click on a learner leaves through the
 * callback given to the constructor.
 */
#include "attendance_section_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/async.h"
#include "models/dashboard/section_values.h"
#include "views/dashboard/comparison_metric_widget.h"
#include "views/dashboard/dashboard_parts.h"
#include "views/dashboard/learner_list_dialog.h"
#include "widgets/charts/k_bar_chart.h"
#include "widgets/charts/k_pie_chart.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace attendance_section_view_detail {
// Present and absent colours, shared by the figures under the ring and by the absent learners
// card.
const QColor kGreen(0x4CAF50), kRed(0xF44336);
// Stacks a value above its caption. The name goes on the outer widget, so one figure can be found
// by its object name, while the value label inside is called "statValue" in each of them. The
// function is not static: the namespace named after the file is what keeps it from clashing at
// link time with a statItem elsewhere.
QWidget *statItem(const QString &label, const QString &value, const QColor &color, QWidget *parent, const QString &name) {
    auto *w = new QWidget(parent);
    w->setObjectName(name);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    auto *valueLabel = DashboardParts::text(value, w, QStringLiteral("font-size: 18px; font-weight: 700; color: %1;").arg(DashboardParts::ink(color).name()),
                                            QStringLiteral("statValue"));
    valueLabel->setAlignment(Qt::AlignCenter);
    v->addWidget(valueLabel);
    auto *l = DashboardParts::text(label, w, QStringLiteral("color: #757575;"));
    l->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
    return w;
}
} // namespace attendance_section_view_detail

// Builds once straight away from the empty object that m_data starts as, so the section has its
// cards before the first reply and m_built is already true when setData first runs. The rebuild
// has to stay in the body, after m_column has been created.
AttendanceSectionView::AttendanceSectionView(LearnerAction onViewLearner, QWidget *parent)
    : QWidget(parent), m_onViewLearner(std::move(onViewLearner)), m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("attendanceSection"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    rebuild();
}

void AttendanceSectionView::setData(const Json &attendanceStats) {
    // takeData gets the new reply, the stored one and m_built, and its answer alone decides
    // whether the widgets are built again. A rebuild replaces the charts, so a pointer taken
    // earlier from pie(), genderChart() or gradeChart() has to be fetched again afterwards.
    if (DashboardParts::takeData(attendanceStats, m_data, m_built))
        rebuild();
}

void AttendanceSectionView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // The limit itself still counts as narrow: 800 pixels gives the compact forms, 801 the wide
    // ones.
    const bool wide = e->size().width() > 800;
    // Only crossing the limit rebuilds. Dragging the window from 900 to 1000 pixels builds
    // nothing, while going from 900 to 700 builds once. m_wide starts false, so a section first
    // laid out wider than 800 pixels is built a second time here.
    if (wide != m_wide) {
        m_wide = wide;
        rebuild();
    }
}

QString AttendanceSectionView::barLabel(const Json &entry, bool grade) {
    // Present comes before absent, and "0" stands in where a count has no text to show. A gender
    // entry with 80 present and 5 absent gives its gender, a line break and "(80/5)".
    const QString counts = QLatin1Char('(') + SectionValues::textAt(entry, "present_count", QStringLiteral("0")) + QLatin1Char('/') +
                           SectionValues::textAt(entry, "absent_count", QStringLiteral("0")) + QLatin1Char(')');
    const QString name = grade ? QStringLiteral("Gr ") + SectionValues::textAt(entry, "grade", QString())
                               : SectionValues::textAt(entry, "gender", QString());
    return name + QLatin1Char('\n') + counts;
}

// Gives four lines: the name, the rate, the present count and the absent count. realAt is enough
// for the rate here, since barCard keeps only entries whose rate knownReal could read.
QString AttendanceSectionView::barTooltip(const Json &entry, bool grade) {
    const QString name = grade ? QStringLiteral("Grade ") + SectionValues::textAt(entry, "grade", QString())
                               : SectionValues::textAt(entry, "gender", QString());
    return name + QLatin1Char('\n') + SectionValues::oneDecimal(SectionValues::realAt(entry, "attendance_rate")) +
           QStringLiteral("%\nPresent: ") + SectionValues::textAt(entry, "present_count", QStringLiteral("0")) +
           QStringLiteral("\nAbsent: ") + SectionValues::textAt(entry, "absent_count", QStringLiteral("0"));
}

void AttendanceSectionView::rebuild() {
    m_built = true;
    // The pointers are cleared before the widgets they point to go away. A chart that is not drawn
    // this time then leaves its accessor returning null instead of a widget from the previous
    // build.
    m_pie = nullptr;
    m_gender = nullptr;
    m_grade = nullptr;
    LayoutReset::clear(m_column);
    // The 800 is the same figure that resizeEvent tests; keep the two alike, or this row and the
    // comparisons below would change form at different widths.
    auto *overall = new DashboardRow(800, this);
    overall->add(overallCard());
    const Json &genders = SectionValues::listAt(m_data, "attendance_by_gender");
    // Without gender figures the overall card stands alone in the row.
    if (!genders.empty())
        overall->add(barCard(QStringLiteral("genderCard"), QStringLiteral("Attendance by Gender"), genders, false));
    m_column->addWidget(overall);
    // comparisons() returns null when the reply has neither comparison, and a null widget must not
    // be given to the layout.
    if (QWidget *c = comparisons())
        m_column->addWidget(c);
    const Json &grades = SectionValues::listAt(m_data, "attendance_by_grade");
    if (!grades.empty())
        m_column->addWidget(barCard(QStringLiteral("gradeCard"), QStringLiteral("Attendance by Grade"), grades, true));
    // Added whatever the data holds, because this card has its own message for a count of zero.
    m_column->addWidget(absentLearners());
}

// The card has three outcomes for the ring: a message when a count cannot be read, another when
// there is nothing to divide, and otherwise the ring itself. The figures below it are drawn in all
// three.
QWidget *AttendanceSectionView::overallCard() {
    using namespace attendance_section_view_detail;
    const Json &overall = SectionValues::mapAt(m_data, "attendance");
    QFrame *c = DashboardParts::card(this, QStringLiteral("overallCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::text(QStringLiteral("Overall Attendance"), c, QStringLiteral("font-weight: 700; font-size: 15px;")));
    // A count that is there but is no number drew as 0: the ring read 100% present beside an
    // absent count of "n/a". The ring is not drawn then.
    const std::optional<double> presentRead = SectionValues::knownReal(SectionValues::at(overall, "present_count"));
    const std::optional<double> absentRead = SectionValues::knownReal(SectionValues::at(overall, "absent_count"));
    const double present = presentRead.value_or(0), absent = absentRead.value_or(0);
    // The shares in the ring are worked out from this sum and not from the reply's "overall_rate",
    // so the two slices agree with each other whatever rate was sent.
    const double sum = present + absent;
    if (!presentRead || !absentRead) {
        v->addWidget(DashboardParts::text(QStringLiteral("The attendance counts could not be read"), c,
                                          QStringLiteral("color: #757575; padding: 24px;"), QStringLiteral("attendanceUnread")));
    } else if (sum <= 0 || !std::isfinite(sum)) {
        // Two zero counts make the sum 0, which the slice titles would divide by. The finite test
        // also catches two huge counts that overflow to infinity, and a sum that is not a number,
        // which the comparison with 0 lets through.
        v->addWidget(DashboardParts::text(QStringLiteral("No attendance data"), c, QStringLiteral("color: #757575; padding: 24px;"),
                                          QStringLiteral("noAttendanceData")));
    } else {
        m_pie = new KPieChart(c);
        m_pie->setObjectName(QStringLiteral("attendancePie"));
        m_pie->setMinimumHeight(200);
        PieChartModel model;
        model.holeRatio = 0.4;
        model.sliceGap = 2;
        model.legend = PieChartModel::Legend::None;
        // With 160 present and 12 absent the sum is 172: the titles show 160 with 93.0% and 12
        // with 7.0%. The parameter v is the count here and hides the column layout of the same
        // name.
        const auto title = [sum](double v) {
            return QString::number(qint64(std::llround(v))) + QLatin1Char('\n') + SectionValues::oneDecimal(v / sum * 100) + QLatin1Char('%');
        };
        model.slices = {PieSlice{QStringLiteral("Present"), present, QColor(0x66BB6A), title(present)},
                        PieSlice{QStringLiteral("Absent"), absent, QColor(0xEF5350), title(absent)}};
        m_pie->setModel(model);
        v->addWidget(m_pie);
    }
    // These use the reply's own text, not the doubles above, so they can be filled in even when
    // the ring could not be drawn.
    auto *figures = new QHBoxLayout;
    figures->addWidget(statItem(QStringLiteral("Present"), SectionValues::textAt(overall, "present_count", QStringLiteral("0")), kGreen, c,
                                QStringLiteral("presentFigure")));
    figures->addWidget(statItem(QStringLiteral("Absent"), SectionValues::textAt(overall, "absent_count", QStringLiteral("0")), kRed, c,
                                QStringLiteral("absentFigure")));
    // With nobody on a register there is no rate to give: a dash, not 0%.
    const QString rate = SectionValues::nobodyOnRegister(overall) ? QStringLiteral("—")
                                                                  : SectionValues::textAt(overall, "overall_rate", QStringLiteral("0")) + QLatin1Char('%');
    figures->addWidget(statItem(QStringLiteral("Rate"), rate, QColor(0x1976D2), c, QStringLiteral("rateFigure")));
    v->addLayout(figures);
    return c;
}

// Serves both bar charts; the flag picks the object name, the label wording, the bar colours and
// which member remembers the chart. Callers pass a list with at least one entry, since an empty
// one would end in the message about unreadable rates.
QWidget *AttendanceSectionView::barCard(const QString &name, const QString &title, const Json &list, bool grade) {
    QFrame *c = DashboardParts::card(this, name);
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::text(title, c, QStringLiteral("font-weight: 700; font-size: 15px;")));
    auto *chart = new KBarChart(c);
    chart->setObjectName(grade ? QStringLiteral("gradeChart") : QStringLiteral("genderChart"));
    chart->setMinimumHeight(240);
    BarChartModel model;
    ChartSeries series{title, QColor(0x42A5F5), {}};
    // Runs in step with the categories and values: bar number i belongs to entries[i]. With rates
    // of 92, "n/a" and 88, the second bar is the third entry of the list, so a tooltip that looked
    // into the list itself would describe the wrong one.
    QList<Json> entries;
    // A rate that is there but is no number is left out (drawn as 0 it read as nobody present),
    // and the card says how many.
    int leftOut = 0;
    for (const Json &entry : list) {
        const std::optional<double> rate = SectionValues::knownReal(SectionValues::at(entry, "attendance_rate"));
        if (!rate) {
            ++leftOut;
            continue;
        }
        model.categories << barLabel(entry, grade);
        series.values << *rate;
        entries << entry;
    }
    if (entries.isEmpty()) {
        v->addWidget(DashboardParts::text(QStringLiteral("The attendance rates could not be read"), c,
                                          QStringLiteral("color: #757575; padding: 24px;"), QStringLiteral("ratesUnread")));
        return c;
    }
    model.series = {series};
    model.axisMin = 0;
    // The axis ends at 105 while the grid steps by 20, so the highest line is at 100% and a full
    // bar still has a little room above it.
    model.axisMax = 105;
    model.gridStep = 20;
    model.valueLabel = [](double v) { return QString::number(qint64(v)) + QLatin1Char('%'); };
    // The entries are captured by value because the chart calls this long after barCard has
    // returned. An index past the last bar gives an empty tooltip.
    model.tooltip = [entries, grade](int, int index) { return index < entries.size() ? barTooltip(entries[index], grade) : QString(); };
    // Only grade bars are coloured by their rate; gender bars keep the series colour.
    if (grade)
        model.barColor = [](int, int, double value) { return SectionValues::gradeAttendanceColor(value); };
    chart->setModel(model);
    (grade ? m_grade : m_gender) = chart;
    v->addWidget(chart);
    // Said only when some bars were drawn; with none readable the method has already returned with
    // its own message.
    if (leftOut > 0)
        v->addWidget(DashboardParts::text(leftOut == 1 ? QStringLiteral("1 rate could not be read and is left out")
                                                       : QStringLiteral("%1 rates could not be read and are left out").arg(leftOut),
                                          c, QStringLiteral("color: #757575;"), QStringLiteral("ratesLeftOut")));
    return c;
}

QWidget *AttendanceSectionView::comparisons() {
    const Json &day = SectionValues::at(m_data, "comparison_today_vs_yesterday");
    const Json &week = SectionValues::at(m_data, "comparison_this_week_vs_last");
    // A comparison counts as present only when it is an object, so a null or a plain value in its
    // place is treated as not sent.
    const bool hasDay = day.is_object(), hasWeek = week.is_object();
    if (!hasDay && !hasWeek)
        return nullptr;
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("attendanceComparisons"));
    // The direction is fixed when the box is built. That is enough because resizeEvent rebuilds
    // the section whenever m_wide changes.
    auto *layout = new QBoxLayout(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, box);
    layout->setContentsMargins(0, 0, 0, 0);
    using SectionValues::wholeAt;
    if (m_wide) {
        // Equal stretch factors share the width between the two cards; when only one was sent it
        // takes the whole row.
        if (hasDay)
            layout->addWidget(new ComparisonMetricWidget(QStringLiteral("Attendance"), wholeAt(day, "today_count"), wholeAt(day, "yesterday_count"),
                                                         QStringLiteral("today"), QStringLiteral("yesterday"),
                                                         DashboardParts::icon("calendar_today"), box),
                              1);
        if (hasWeek)
            layout->addWidget(new ComparisonMetricWidget(QStringLiteral("Weekly Attendance"), wholeAt(week, "this_week_count"),
                                                         wholeAt(week, "last_week_count"), QStringLiteral("this week"),
                                                         QStringLiteral("last week"), DashboardParts::icon("date_range"), box),
                              1);
    } else {
        // The narrow form stacks the chips, which show the change but not the count itself.
        if (hasDay)
            layout->addWidget(new CompactComparisonWidget(QStringLiteral("Today vs Yesterday"), wholeAt(day, "today_count"),
                                                          wholeAt(day, "yesterday_count"), box));
        if (hasWeek)
            layout->addWidget(new CompactComparisonWidget(QStringLiteral("This Week vs Last"), wholeAt(week, "this_week_count"),
                                                          wholeAt(week, "last_week_count"), box));
    }
    return box;
}

QWidget *AttendanceSectionView::absentLearners() {
    using namespace attendance_section_view_detail;
    // The badge, the message for nobody absent and the "View all" button follow this count, while
    // the rows follow the list. They are separate keys of the reply and are not checked against
    // each other here.
    const qint64 count = SectionValues::wholeAt(m_data, "absent_learners_count");
    const Json &list = SectionValues::listAt(m_data, "absent_learners");
    QFrame *c = DashboardParts::card(this, QStringLiteral("absentLearnersCard"));
    auto *v = DashboardParts::column(c);
    auto *head = new QHBoxLayout;
    head->addWidget(DashboardParts::text(QStringLiteral("Absent Learners"), c, QStringLiteral("font-weight: 700; font-size: 15px;")), 1);
    const QColor tone = count > 0 ? kRed : kGreen;
    head->addWidget(DashboardParts::badge(SectionValues::counted(count, QStringLiteral("learner")), KitColors::withAlpha(tone, 0.12), tone,
                                          c, QStringLiteral("absentBadge")));
    v->addLayout(head);
    // A zero count ends the card here, without looking at the list.
    if (count == 0) {
        auto *row = new QHBoxLayout;
        row->addWidget(MaterialIcons::label(DashboardParts::icon("check_circle"), 28, kGreen, c));
        auto *texts = new QVBoxLayout;
        texts->addWidget(DashboardParts::text(QStringLiteral("Perfect Attendance!"), c, QStringLiteral("font-weight: 700; color: %1;").arg(DashboardParts::ink(QColor(0x388E3C)).name()),
                                              QStringLiteral("perfectAttendance")));
        texts->addWidget(DashboardParts::text(QStringLiteral("No learners were absent in the selected period"), c,
                                              QStringLiteral("color: #757575;")));
        row->addLayout(texts, 1);
        v->addLayout(row);
        return c;
    }
    int shown = 0;
    for (const Json &entry : list) {
        // The test uses the value before the increment: entries 0 to 4 get a row and the sixth one
        // ends the loop.
        if (shown++ == 5)
            break;
        auto *row = new QWidget(c);
        row->setObjectName(QStringLiteral("absentLearner"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 2, 0, 2);
        // The avatar shows the learner's grade, not initials, with "?" when there is none.
        h->addWidget(DashboardParts::avatar(SectionValues::textAt(entry, "grade", QStringLiteral("?")), DashboardParts::ink(kRed),
                                            QColor(0xFFEBEE), row));
        auto *texts = new QVBoxLayout;
        const QString name = SectionValues::textAt(entry, "full_name", QStringLiteral("Unknown"));
        texts->addWidget(DashboardParts::text(name, row, QStringLiteral("font-weight: 600;"), QStringLiteral("learnerName")));
        const qint64 days = SectionValues::wholeAt(entry, "absent_days");
        texts->addWidget(DashboardParts::text(SectionValues::counted(days, QStringLiteral("day")) + QStringLiteral(" absent"), row,
                                              QStringLiteral("color: #757575;"), QStringLiteral("absentDays")));
        h->addLayout(texts, 1);
        h->addWidget(DashboardParts::badge(QString::number(days), kRed, Qt::white, row, QStringLiteral("daysBadge")));
        auto *view = new QToolButton(row);
        view->setObjectName(QStringLiteral("viewDetails"));
        view->setIcon(MaterialIcons::icon(DashboardParts::icon("visibility"), QColor(0x1976D2)));
        view->setToolTip(QStringLiteral("View Details"));
        // The button shows only an icon, so the accessible name says whose details it opens; the
        // tooltip is the same on each row.
        view->setAccessibleName(QStringLiteral("View details of ") + name);
        view->setAutoRaise(true);
        view->setFocusPolicy(Qt::StrongFocus);
        const QString id = SectionValues::textAt(entry, "learner_id", QString());
        connect(view, &QToolButton::clicked, this, [this, id] {
            // The callback may lead to this view being destroyed. The local copy keeps the
            // function object alive until the call has returned.
            const auto f = m_onViewLearner;
            if (f)
                f(id);
        });
        h->addWidget(view);
        v->addWidget(row);
    }
    // Five absent learners already fit in the rows above, so the button starts at six.
    if (count > 5) {
        auto *all = new QPushButton(QStringLiteral("View all ") + QString::number(count) + QStringLiteral(" absent learners"), c);
        all->setObjectName(QStringLiteral("viewAllAbsent"));
        all->setAccessibleName(all->text());
        // The list refers into m_data, which a later reply can replace. The handler therefore
        // holds its own copy, and the dialog shows the learners as they were when the button was
        // built.
        const Json learners = list;
        connect(all, &QPushButton::clicked, this, [this, learners] {
            // The click handler does not wait for the dialog. The dialog gets the same callback as
            // the rows, so a learner picked there goes the same way.
            fireAndForget(LearnerListDialog::open(QStringLiteral("Absent"), learners, kRed, m_onViewLearner, nullptr),
                          QStringLiteral("absent learners"));
        });
        v->addWidget(all, 0, Qt::AlignHCenter);
    }
    return c;
}
