/*
 * Shows a school's academic figures as a column of cards: a chart by term, five learner
 * categories, marks by grade and by range, top learners and learners who need attention. Both
 * setData overloads feed take, which compares the new figures with the copy in m_inputs and calls
 * rebuild only when something shown has changed. rebuild empties the column and makes the cards
 * anew from m_inputs, so the build methods take no data as parameters. Handlers that open a list
 * read m_inputs at the moment of the press, while learner rows pass an id to the callback given at
 * construction. The view does not keep references to the caller's replies, so these may go once
 * setData returns.
 */
#include "academic_section_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/async.h"
#include "models/dashboard/drill_down_column.h"
#include "models/dashboard/section_values.h"
#include "views/dashboard/dashboard_parts.h"
#include "views/dashboard/drill_down_modal.h"
#include "views/dashboard/learner_list_dialog.h"
#include "widgets/charts/k_bar_chart.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace academic_section_view_detail {
// One category card. countKey and listKey name two separate fields of the academic reply: the
// number shown on the card and the learners listed when it is pressed. The pointers refer to
// string literals, which live as long as the program, so a handler may keep listKey without
// copying the text.
struct Category {
    const char *title;
    const char *countKey;
    const char *listKey;
    const char *caption;
    const char *icon;
    QColor color;
};
const QList<Category> &categories() {
    // Made on the first call and then shared. The order here is the order of the cards from left
    // to right, and the captions are plain text: nothing in this view checks a learner's mark
    // against them.
    static const QList<Category> all = {
        {"Failing", "failing_count", "failing_learners", "< 50%", "warning", QColor(0xF44336)},
        {"At Risk", "at_risk_count", "at_risk_learners", "50-59%", "error_outline", QColor(0xFF9800)},
        {"Might Get A", "might_get_a_count", "might_get_a_learners", "70-79%", "trending_up", QColor(0x2196F3)},
        {"Getting A+", "getting_a_plus_count", "getting_a_plus_learners", "80-100%", "star", QColor(0x4CAF50)},
        {"Incomplete", "incomplete_assessments_count", "incomplete_assessments", "Missing Tasks", "assignment_late", QColor(0x9C27B0)},
    };
    return all;
}
// The caller decides what a null average counts as: attentionOrder passes 100 so that such
// learners sort to the end, while the rows and the "View All" table pass 0.
double averageOr(const Json &learner, double missing) {
    const Json &v = SectionValues::at(learner, "average_mark");
    return v.is_null() ? missing : SectionValues::real(v);
}
QString nullText(const Json &map, const char *key) { return SectionValues::textAt(map, key, QStringLiteral("null")); }
// Failing then at-risk learners by average, lowest first (a missing average sorts as 100), as
// pointers into the reply: sorting copies of a large school's learners held the window.
QList<const Json *> attentionOrder(const Json &academicStats) {
    // Entries that are not objects point here, so they still count as a learner and later lookups
    // by key work on an object. It is static because the returned pointers outlive this call.
    static const Json none = Json::object();
    // These pointers lead into academicStats, so the list may be used only while that reply stays
    // alive and unchanged. needingAttention copies the learners out for callers that need to keep
    // them.
    QList<const Json *> out;
    for (const char *key : {"failing_learners", "at_risk_learners"})
        for (const Json &l : SectionValues::listAt(academicStats, key))
            out << (l.is_object() ? &l : &none);
    // The sort is stable, so learners with equal averages keep the order in which they were
    // gathered, failing before at risk. For example, failing learners with 42 and no average,
    // followed by at-risk learners with 55 and 42, come out as failing 42, at-risk 42, 55 and then
    // the one without an average.
    std::stable_sort(out.begin(), out.end(), [](const Json *a, const Json *b) { return averageOr(*a, 100) < averageOr(*b, 100); });
    return out;
}
} // namespace academic_section_view_detail

// Builds once straight away, before any figures have been taken, so the column has its cards from
// the start. m_built is therefore already true when the first setData arrives.
AcademicSectionView::AcademicSectionView(LearnerAction onViewLearner, LearnerAction onInputMarks, QWidget *parent)
    : QWidget(parent), m_onViewLearner(std::move(onViewLearner)), m_onInputMarks(std::move(onInputMarks)),
      m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("academicSection"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    rebuild();
}

// Without a revision there is no short cut: take has to compare the academic reply by content.
void AcademicSectionView::setData(const Json &academicStats, const Json &stats, const QString &selectedTerm) {
    take(academicStats, std::nullopt, stats, selectedTerm);
}

// With a revision the caller promises that an equal number means an equal reply, because take then
// skips the comparison of the academic part altogether.
void AcademicSectionView::setData(const Json &academicStats, quint64 academicRevision, const Json &stats,
                                  const QString &selectedTerm) {
    take(academicStats, academicRevision, stats, selectedTerm);
}

void AcademicSectionView::take(const Json &academicStats, std::optional<quint64> academicRevision, const Json &stats,
                               const QString &selectedTerm) {
    // Compared part by part and copied only where it changed: the reply holds the school's
    // learners, and copying it whole to compare it held the window on every redraw of the page.
    static const Json none = Json::object();
    // Both branches are existing objects, so this binds a reference and copies nothing. A reply
    // that is not an object is treated as an empty one.
    const Json &academic = academicStats.is_object() ? academicStats : none;
    // The same revision is the same reply; another may still hold the same figures (read again).
    const bool sameAcademic = m_built && ((academicRevision && m_academicRevision && *m_academicRevision == *academicRevision) ||
                                          SectionValues::mapAt(m_inputs, "academic") == academic);
    // Only these three parts of stats are kept and compared, so a change elsewhere in stats does
    // not cause a rebuild. A further card that reads another key of stats needs that key added
    // here, or it will find nothing in m_inputs.
    Json shown = Json::object();
    for (const char *k : {"marks_by_grade", "marks_distribution", "top_performing_learners"})
        shown[k] = SectionValues::at(stats, k);
    const Json term = selectedTerm;
    if (sameAcademic && SectionValues::at(m_inputs, "stats") == shown && SectionValues::at(m_inputs, "term") == term) {
        // The figures are the same but the revision may be new. Storing it lets the next call with
        // that revision take the quick path; without this, each later call would compare the
        // content again.
        m_academicRevision = academicRevision;
        return;
    }
    // Decided before m_inputs is touched, so the large academic part is copied only when it
    // differs, even if a change of term or stats forces the rebuild.
    if (!sameAcademic)
        m_inputs["academic"] = academic;
    m_inputs["stats"] = std::move(shown);
    m_inputs["term"] = term;
    m_academicRevision = academicRevision;
    rebuild();
}

// Top of the chart's axis: the highest average plus 10, rounded up, so that the tallest bar does
// not touch the edge. A highest average of 72.4 gives 83 and one of 90 gives 100, while 91 would
// give 101 and so becomes 105. With no terms the result is 10.
double AcademicSectionView::termAxisMax(const Json &terms) {
    double highest = 0;
    bool any = false;
    for (const Json &t : terms) {
        const double v = SectionValues::realAt(t, "average_mark");
        // The first average replaces the starting 0 instead of being compared with it, so the
        // result comes from the marks alone.
        highest = any ? std::max(highest, v) : v;
        any = true;
    }
    const double top = std::ceil(highest + 10);
    return top > 100 ? 105 : top;
}

// The same order as attentionOrder, but with each learner copied, so the result stays valid after
// the reply has changed. The copying grows with the size of the school, which is why building the
// cards uses the pointers instead.
QList<Json> AcademicSectionView::needingAttention(const Json &academicStats) {
    QList<Json> out;
    for (const Json *l : academic_section_view_detail::attentionOrder(academicStats))
        out << *l;
    return out;
}

// A full_name that is not null is used as it stands; otherwise the name is put together from its
// parts. The outer trim removes the joining space when one part is missing: " Ayesha " without a
// surname becomes "Ayesha " and then "Ayesha". If both are missing only the space is left, which
// trims to nothing and gives "Unknown".
QString AcademicSectionView::attentionName(const Json &learner) {
    const Json &full = SectionValues::at(learner, "full_name");
    if (!full.is_null())
        return SectionValues::text(full, QString());
    // A part the school did not send is left out: a learner without a surname reads by the first
    // name, not as "Ayesha null".
    const QString joined = (SectionValues::textAt(learner, "name", QString()).trimmed() + QLatin1Char(' ') +
                            SectionValues::textAt(learner, "surname", QString()).trimmed())
                               .trimmed();
    return joined.isEmpty() ? QStringLiteral("Unknown") : joined;
}

// Prefers learner_id and falls back to SamsNr only when learner_id is null. An empty result means
// that the learner cannot be opened, and attention gives such a row no action.
QString AcademicSectionView::attentionId(const Json &learner) {
    const Json &id = SectionValues::at(learner, "learner_id");
    if (!id.is_null())
        return SectionValues::text(id, QString());
    return SectionValues::textAt(learner, "SamsNr", QString());
}

void AcademicSectionView::rebuild() {
    m_built = true;
    ++m_builds;
    // Dropped before the column is cleared, so the member does not go on naming the previous
    // chart. termComparison sets it again only if it builds one, so it stays null when a single
    // term is selected or there are no terms.
    m_termChart = nullptr;
    LayoutReset::clear(m_column);
    // The comparison shows only for all terms.
    if (SectionValues::textAt(m_inputs, "term", QString()).isEmpty())
        if (QWidget *w = termComparison())
            m_column->addWidget(w);
    m_column->addWidget(categories());
    m_column->addWidget(gradesAndDistribution());
    m_column->addWidget(topPerformers());
    m_column->addWidget(attention());
}

// Returns null when the reply has no terms, and rebuild then leaves the card out. The test comes
// before the card is made, since a card created first would remain a child of this view without a
// place in the column.
QWidget *AcademicSectionView::termComparison() {
    const Json &terms = SectionValues::listAt(SectionValues::mapAt(m_inputs, "academic"), "marks_by_term");
    if (terms.empty())
        return nullptr;
    QFrame *c = DashboardParts::card(this, QStringLiteral("termComparison"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("calendar_month"), QStringLiteral("Term-by-Term Performance Comparison"),
                                         QColor(0xF57C00), c));
    m_termChart = new KBarChart(c);
    m_termChart->setObjectName(QStringLiteral("termChart"));
    m_termChart->setMinimumHeight(260);
    BarChartModel model;
    ChartSeries series{QStringLiteral("Average"), QColor(0x1E88E5), {}};
    // The tooltip keeps its own copies of the terms because it runs long after this method has
    // returned. The loop adds one entry per category, so a bar's index finds its term here.
    QList<Json> entries;
    for (const Json &t : terms) {
        const double avg = SectionValues::realAt(t, "average_mark");
        // Two lines under each bar, the term and its average: "Term 2" with 71.5 reads "Term 2",
        // then "71.5%".
        model.categories << SectionValues::textAt(t, "term", QString()) + QLatin1Char('\n') + SectionValues::oneDecimal(avg) + QLatin1Char('%');
        series.values << avg;
        entries << t;
    }
    model.series = {series};
    model.axisMin = 0;
    model.axisMax = termAxisMax(terms);
    model.gridStep = 10;
    model.valueLabel = [](double x) { return QString::number(qint64(x)) + QLatin1Char('%'); };
    model.barColor = [](int, int, double value) { return SectionValues::termBarColor(value); };
    model.tooltip = [entries](int, int i) {
        // The index comes from the chart, so one outside the entries gives an empty text instead
        // of reading past the list.
        if (i < 0 || i >= entries.size())
            return QString();
        const Json &t = entries[i];
        return SectionValues::textAt(t, "term", QString()) + QStringLiteral("\nAvg: ") +
               SectionValues::oneDecimal(SectionValues::realAt(t, "average_mark")) + QStringLiteral("%\nAssessments: ") +
               SectionValues::textAt(t, "total_assessments", QStringLiteral("0")) + QStringLiteral("\nLearners: ") +
               SectionValues::textAt(t, "total_learners", QStringLiteral("0"));
    };
    m_termChart->setModel(model);
    v->addWidget(m_termChart);
    return c;
}

QWidget *AcademicSectionView::categories() {
    using namespace academic_section_view_detail;
    const Json &academic = SectionValues::mapAt(m_inputs, "academic");
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("categoryCards"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // The full name is needed: inside this class, plain categories() finds the method being run
    // before it finds the list of the same name.
    for (const Category &cat : academic_section_view_detail::categories()) {
        // The number comes from the reply's own count field, not from the length of the list. It
        // alone decides whether the card can be pressed; the list is not looked at until then.
        const qint64 count = SectionValues::wholeAt(academic, cat.countKey);
        const QString title = QString::fromUtf8(cat.title);
        const QColor color = cat.color;
        const bool active = count >= 1;
        // The list is read when the card is pressed: the cards go with the data they show, and a
        // copy of every list at each build held the window for a school of thousands.
        const char *listKey = cat.listKey;
        auto *card = DashboardParts::tapRow(row, QStringLiteral("categoryCard"), title + QStringLiteral(": ") + QString::number(count), true,
                                            active ? std::function<void()>([this, title, listKey, color] {
                                                const Json learners = SectionValues::listAt(SectionValues::mapAt(m_inputs, "academic"), listKey);
                                                fireAndForget(LearnerListDialog::open(title, learners, color, m_onViewLearner, m_onInputMarks),
                                                              QStringLiteral("category learners"));
                                            })
                                                   : nullptr);
        card->setProperty("tappable", active);
        card->setProperty("category", title);
        card->setStyleSheet(QStringLiteral("QPushButton#categoryCard { background: %1; border: 1px solid %2; border-radius: 10px; }"
                                           "QPushButton#categoryCard:focus { border: 2px solid %3; }")
                                .arg(KitColors::css(KitColors::withAlpha(color, 0.06)), KitColors::css(KitColors::withAlpha(color, 0.3)),
                                     color.name()));
        // A widget holds only one layout, and Qt refuses a second while the first is installed.
        // The layout that came with the row has to go before the vertical one can take its place.
        delete card->layout();
        auto *v = new QVBoxLayout(card);
        // Colours named outright, so a card that leads nowhere (disabled) is not greyed out.
        auto *glyph = DashboardParts::passive(MaterialIcons::label(DashboardParts::icon(cat.icon), 24, color, card));
        glyph->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
        v->addWidget(glyph, 0, Qt::AlignHCenter);
        auto *n = DashboardParts::passive(DashboardParts::bigNumber(QString::number(count), color, card, QStringLiteral("categoryCount")));
        n->setAlignment(Qt::AlignCenter);
        v->addWidget(n);
        auto *t = DashboardParts::passive(DashboardParts::text(title, card, QStringLiteral("font-weight: 600; color: #212121;")));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        auto *cap = DashboardParts::passive(DashboardParts::text(QString::fromUtf8(cat.caption), card,
                                                                 QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name())));
        cap->setAlignment(Qt::AlignCenter);
        v->addWidget(cap);
        // Only a card with an action invites a press. The hint is added before the height is
        // measured below, so its line is included.
        if (active) {
            auto *hint = DashboardParts::passive(DashboardParts::text(QStringLiteral("Tap to view"), card,
                                                                      QStringLiteral("color: %1; font-size: 11px;").arg(DashboardParts::ink(color).name()),
                                                                      QStringLiteral("tapHint")));
            hint->setAlignment(Qt::AlignCenter);
            v->addWidget(hint);
        }
        // A push button works out its size from its own text and icon, not from a layout placed
        // inside it. Without this minimum the labels would be squeezed or cut off, and it must
        // come after the last label has been added.
        card->setMinimumHeight(v->sizeHint().height());
        if (!active)
            DashboardParts::leadsNowhere(card);
        h->addWidget(card, 1);
    }
    return row;
}

// Two cards side by side: the average and number of assessments for each grade, and the share of
// marks in each range. The distribution is read twice, because no bar can be sized until the total
// is known.
QWidget *AcademicSectionView::gradesAndDistribution() {
    using academic_section_view_detail::nullText;
    const Json &stats = SectionValues::mapAt(m_inputs, "stats");
    auto *row = new DashboardRow(0, this);
    QFrame *grades = DashboardParts::card(row, QStringLiteral("byGradeCard"));
    auto *gv = DashboardParts::column(grades);
    gv->addWidget(DashboardParts::text(QStringLiteral("By Grade"), grades, QStringLiteral("font-weight: 700; font-size: 15px;")));
    for (const Json &g : SectionValues::listAt(stats, "marks_by_grade")) {
        auto *line = new QWidget(grades);
        line->setObjectName(QStringLiteral("gradeLine"));
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 2, 0, 2);
        h->addWidget(DashboardParts::avatar(SectionValues::textAt(g, "grade", QStringLiteral("?")), DashboardParts::ink(QColor(0xF57C00)),
                                            QColor(0xFFF3E0), line));
        auto *texts = new QVBoxLayout;
        texts->addWidget(DashboardParts::text(SectionValues::textAt(g, "average_mark", QStringLiteral("0")) + QStringLiteral("% average"),
                                              line, QStringLiteral("font-weight: 600;"), QStringLiteral("gradeAverage")));
        texts->addWidget(DashboardParts::text(nullText(g, "total_marks") + QStringLiteral(" assessments"), line,
                                              QStringLiteral("color: #757575;"), QStringLiteral("gradeAssessments")));
        h->addLayout(texts, 1);
        gv->addWidget(line);
    }
    gv->addStretch();
    QFrame *dist = DashboardParts::card(row, QStringLiteral("distributionCard"));
    auto *dv = DashboardParts::column(dist);
    dv->addWidget(DashboardParts::text(QStringLiteral("Marks Distribution"), dist, QStringLiteral("font-weight: 700; font-size: 15px;")));
    // Each bar is its range's share of all the counted marks: filled to count / 100, a school's
    // 96 of 322 in 80-100 looked like 96% of its learners, and any count from 100 up filled the bar.
    double counted = 0;
    // Adds up only positive, finite counts, so one negative or endless value cannot spoil the
    // total and with it the length of the other bars.
    for (const Json &r : SectionValues::listAt(stats, "marks_distribution"))
        if (const double c = SectionValues::realAt(r, "count"); c > 0 && std::isfinite(c))
            counted += c;
    for (const Json &r : SectionValues::listAt(stats, "marks_distribution")) {
        const QString range = SectionValues::textAt(r, "range", QString());
        const double count = SectionValues::realAt(r, "count");
        auto *h = new QHBoxLayout;
        auto *label = DashboardParts::text(range, dist, QString(), QStringLiteral("rangeLabel"));
        label->setFixedWidth(70);
        h->addWidget(label);
        // The test for the count matches the one used for the total, so a share lies between 0 and
        // 1. Counts of 10, 30 and 60 fill 0.1, 0.3 and 0.6 of their bars. With no usable counts
        // the total is 0, and the bar stays empty instead of dividing by zero.
        auto *bar = new DashboardBar(count > 0 && counted > 0 && std::isfinite(count) ? count / counted : 0, SectionValues::rangeColor(range),
                                     dist, 10);
        bar->setObjectName(QStringLiteral("rangeBar"));
        h->addWidget(bar, 1);
        // Shows the count as the reply gives it, even where the bar beside it was left empty
        // because the value could not be used.
        h->addWidget(DashboardParts::text(SectionValues::textAt(r, "count", QStringLiteral("0")), dist, QString(), QStringLiteral("rangeCount")));
        dv->addLayout(h);
    }
    dv->addStretch();
    row->add(grades);
    row->add(dist);
    return row;
}

// The rank is simply the position in the reply's list, which is neither sorted nor shortened here,
// so the list has to arrive best first.
QWidget *AcademicSectionView::topPerformers() {
    using academic_section_view_detail::nullText;
    const Json &stats = SectionValues::mapAt(m_inputs, "stats");
    QFrame *c = DashboardParts::card(this, QStringLiteral("topPerformersCard"));
    auto *v = DashboardParts::column(c);
    v->addWidget(DashboardParts::heading(DashboardParts::icon("emoji_events"), QStringLiteral("Top 10 Performing Learners"), QColor(0xFFC107), c));
    int rank = 0;
    for (const Json &l : SectionValues::listAt(stats, "top_performing_learners")) {
        ++rank;
        auto *line = new QWidget(c);
        line->setObjectName(QStringLiteral("topLearner"));
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 2, 0, 2);
        // Ranks 1 to 3 get the amber circle, and rank 4 onwards the pale blue one.
        QLabel *avatar = DashboardParts::avatar(QString::number(rank), QColor(0x212121), rank <= 3 ? QColor(0xFFC107) : QColor(0xBBDEFB), line);
        avatar->setObjectName(QStringLiteral("rankAvatar"));
        h->addWidget(avatar);
        auto *texts = new QVBoxLayout;
        texts->addWidget(DashboardParts::text(SectionValues::textAt(l, "full_name", QStringLiteral("Unknown")), line,
                                              QStringLiteral("font-weight: 600;"), QStringLiteral("learnerName")));
        texts->addWidget(DashboardParts::text(QStringLiteral("Grade ") + nullText(l, "grade") + QStringLiteral(" | ") +
                                                  nullText(l, "total_assessments") + QStringLiteral(" assessments"),
                                              line, QStringLiteral("color: #757575;"), QStringLiteral("learnerSubtitle")));
        h->addLayout(texts, 1);
        h->addWidget(DashboardParts::text(nullText(l, "average_mark") + QLatin1Char('%'), line, QStringLiteral("font-weight: 700;"),
                                          QStringLiteral("learnerAverage")));
        v->addWidget(line);
    }
    return c;
}

QWidget *AcademicSectionView::attention() {
    // The pointers lead into m_inputs, which must not change while the rows are built. The
    // handlers below therefore capture a copied id, or nothing but this view, and never a learner
    // from this list.
    const QList<const Json *> learners = academic_section_view_detail::attentionOrder(SectionValues::mapAt(m_inputs, "academic"));
    if (learners.isEmpty()) {
        QFrame *c = DashboardParts::card(this, QStringLiteral("noAtRisk"));
        auto *v = DashboardParts::column(c);
        v->addWidget(MaterialIcons::label(DashboardParts::icon("celebration"), 40, QColor(0x4CAF50), c), 0, Qt::AlignHCenter);
        auto *t = DashboardParts::text(QStringLiteral("No At-Risk Students"), c, QStringLiteral("font-weight: 700; font-size: 16px;"));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        auto *s = DashboardParts::text(QStringLiteral("All students are performing well academically!"), c, QStringLiteral("color: #757575;"));
        s->setAlignment(Qt::AlignCenter);
        v->addWidget(s);
        return c;
    }
    QFrame *c = DashboardParts::card(this, QStringLiteral("atRiskCard"));
    auto *v = DashboardParts::column(c);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(DashboardParts::icon("warning"), 22, QColor(0xFF9800), c));
    head->addWidget(DashboardParts::text(QStringLiteral("Students Needing Attention"), c, QStringLiteral("font-weight: 700; font-size: 15px;")), 1);
    head->addWidget(DashboardParts::badge(SectionValues::counted(learners.size(), QStringLiteral("student")), QColor(0xFFF3E0),
                                          QColor(0xE65100), c, QStringLiteral("atRiskBadge")));
    v->addLayout(head);
    v->addWidget(DashboardParts::text(QStringLiteral("Click on any student to view detailed performance and intervention options"), c,
                                      QStringLiteral("background: #E3F2FD; color: #1565C0; border-radius: 6px; padding: 6px;")));
    // At most 20 rows are built, which limits the widgets made at each rebuild. Since the list is
    // sorted, these are the learners with the lowest averages. The badge above still counts the
    // whole list: with 35 learners it says 35 over 20 rows.
    for (int i = 0; i < learners.size() && i < 20; ++i) {
        const Json &l = *learners[i];
        const double avg = academic_section_view_detail::averageOr(l, 0);
        // The status follows the average, not the list the learner came from: 49.9 reads as
        // Failing and 50 as At Risk. The "View All" table uses the same limit, so a change here
        // has to be made there too.
        const bool failing = avg < 50;
        const QColor color = failing ? QColor(0xF44336) : QColor(0xFF9800);
        const QString id = attentionId(l);
        const QString name = attentionName(l);
        const QString status = failing ? QStringLiteral("Failing") : QStringLiteral("At Risk");
        const QString gradeLine = QStringLiteral("Grade ") + SectionValues::textAt(l, "grade", QStringLiteral("?")) + QStringLiteral(" • ") +
                                  SectionValues::textAt(l, "total_assessments", QStringLiteral("0")) + QStringLiteral(" assessments");
        // Said as the row shows it: the chip, the average and the grade line are painted labels.
        const QString spoken = name + QStringLiteral(", ") + status + QStringLiteral(", ") + SectionValues::oneDecimal(avg) +
                               QStringLiteral("% average, ") + QString(gradeLine).replace(QStringLiteral(" • "), QStringLiteral(", "));
        // The handler calls a local copy of the callback, so the function being run stays alive
        // even if opening the learner replaces or removes this view. The callback may be empty, in
        // which case a press does nothing.
        auto *row = DashboardParts::tapRow(c, QStringLiteral("atRiskRow"), spoken, true,
                                           id.isEmpty() ? std::function<void()>() : std::function<void()>([this, id] {
                                               const auto f = m_onViewLearner;
                                               if (f)
                                                   f(id);
                                           }));
        // A row without an id has nothing to open, so the keyboard should not stop on it.
        if (id.isEmpty())
            row->setFocusPolicy(Qt::NoFocus);
        row->setStyleSheet(QStringLiteral("QPushButton#atRiskRow { border: none; border-left: 4px solid %1; border-bottom: 1px solid #EEEEEE; "
                                          "text-align: left; background: transparent; }"
                                          "QPushButton#atRiskRow:focus { background: rgba(25,118,210,0.08); }")
                               .arg(color.name()));
        // Unlike the category cards, this row keeps the layout that tapRow gave it. The cast is
        // not checked at run time, so tapRow has to go on installing a QHBoxLayout.
        auto *h = static_cast<QHBoxLayout *>(row->layout());
        h->setContentsMargins(10, 4, 6, 4);
        h->addWidget(DashboardParts::passive(DashboardParts::iconAvatar(DashboardParts::icon("person"), color,
                                                                    KitColors::withAlpha(color, 0.15), row, 32)));
        auto *texts = new QVBoxLayout;
        auto *top = new QHBoxLayout;
        top->addWidget(DashboardParts::passive(DashboardParts::text(name, row, QStringLiteral("font-weight: 600;"), QStringLiteral("learnerName"))));
        top->addWidget(DashboardParts::passive(DashboardParts::badge(status,
                                                                     KitColors::withAlpha(color, 0.15), color, row, QStringLiteral("statusChip"))));
        top->addStretch();
        texts->addLayout(top);
        texts->addWidget(DashboardParts::passive(
            DashboardParts::text(gradeLine, row, QStringLiteral("color: #757575;"), QStringLiteral("learnerSubtitle"))));
        h->addLayout(texts, 1);
        auto *avgBox = new QVBoxLayout;
        avgBox->addWidget(DashboardParts::passive(DashboardParts::text(SectionValues::oneDecimal(avg) + QLatin1Char('%'), row,
                                                                       QStringLiteral("font-weight: 700; color: %1;").arg(DashboardParts::ink(color).name()),
                                                                       QStringLiteral("learnerAverage"))));
        avgBox->addWidget(DashboardParts::passive(DashboardParts::text(QStringLiteral("average"), row, QStringLiteral("color: #757575; font-size: 11px;"))));
        h->addLayout(avgBox);
        h->addWidget(DashboardParts::passive(MaterialIcons::label(MaterialIcons::chevronRight, 18, QColor(0x9E9E9E), row)));
        // Needed for the same reason as on the category cards, and likewise only correct once the
        // last label is in the layout.
        row->setMinimumHeight(h->sizeHint().height());
        v->addWidget(row);
    }
    // With exactly 20 learners the rows already show them all, so the button appears from 21
    // onwards.
    if (learners.size() > 20) {
        auto *all = new QPushButton(QStringLiteral("View All ") + QString::number(learners.size()) + QStringLiteral(" Students"), c);
        all->setObjectName(QStringLiteral("viewAllAtRisk"));
        all->setAccessibleName(all->text());
        // Read when pressed: the button goes with the figures it was built from.
        connect(all, &QPushButton::clicked, this, [this] {
            // Sorted again in the same way as the rows, so the table opens with the 20 learners
            // already on screen and continues from there.
            const QList<Json> learners = needingAttention(SectionValues::mapAt(m_inputs, "academic"));
            QList<Json> rows;
            for (const Json &l : learners) {
                const double avg = academic_section_view_detail::averageOr(l, 0);
                // Each learner is cut down to the five fields the table shows. The name is
                // resolved here because a learner may have only its parts, and the status because
                // it is worked out from the average. The other three are passed on unchanged, so a
                // missing average stays missing in the table.
                rows << Json{{"full_name", attentionName(l)},
                             {"grade", SectionValues::at(l, "grade")},
                             {"average_mark", SectionValues::at(l, "average_mark")},
                             {"total_assessments", SectionValues::at(l, "total_assessments")},
                             {"status", avg < 50 ? "Failing" : "At Risk"}};
            }
            QList<DrillDownColumn> columns;
            // The order here is the order of the columns. Each key must match one used in the rows
            // above, or its column has no value to show.
            for (auto [key, label] : {std::pair{"full_name", "Student Name"}, {"grade", "Grade"}, {"average_mark", "Average"},
                                      {"total_assessments", "Assessments"}, {"status", "Status"}})
                columns << DrillDownColumn{QString::fromLatin1(key), QString::fromLatin1(label)};
            fireAndForget(DrillDownModal::open(QStringLiteral("All At-Risk Students"),
                                               QString::number(learners.size()) + QStringLiteral(" students need attention"), rows,
                                               columns, std::nullopt, QColor(0xF57C00)),
                          QStringLiteral("at-risk students"));
        });
        v->addWidget(all, 0, Qt::AlignHCenter);
    }
    return c;
}
