/*
 * Builds a page of marks figures for one grade, term and year, and reads those figures from the
 * reports service. The filter slots change a member and start a coroutine; the coroutine stores
 * its reply in the JSON members, and render() then rebuilds the whole page from the members. Marks
 * and class status are two separate reads, each with its own loading flag, failure flag and
 * request counter, so either can arrive, fail or be overtaken without disturbing the other. The
 * class reply can also move the opening grade, which starts a second marks read. After each wait a
 * coroutine checks that the widget still exists before it touches a member, and the card builders
 * must run inside render(), which resets the records they fill.
 */
#include "views/marks/marks_analytics_dashboard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/marks/marks_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/marks/marks_reports_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/type_util.h"
#include "ui/navigator.h"
#include "views/marks/marks_ui.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/charts/k_bar_chart.h"
#include "widgets/charts/k_line_chart.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/safe_image.h"

namespace marks_analytics_dashboard_detail {
// A namespace-scope object whose constructor registers the route during static initialisation. The
// factory ignores the route context, so the page opens on its own defaults whatever the route
// carries.
const PageRegistry::Add route(QStringLiteral("/marksAnalytics"), [](const RouteCtx &) { return new MarksAnalyticsDashboard(); });

using MarksUi::hex;
using MarksUi::label;

// The sheet selects by object name, so the border and radius stay on the card and are not
// inherited by the labels and bars inside it. WA_StyledBackground makes a plain QWidget paint that
// sheet.
QWidget *card(const char *name) {
    auto *w = new QWidget();
    w->setObjectName(QString::fromLatin1(name));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 16px; border: 1px solid #E5E7EB; }").arg(QString::fromLatin1(name)));
    return w;
}

// The text column has stretch 1, which pushes the pill to the right edge and gives the wrapping
// subtitle the remaining width. With an empty pill no label is added at all.
void header(QVBoxLayout *col, const QString &title, const QString &subtitle, const QString &pill = {}) {
    auto *row = new QHBoxLayout();
    auto *texts = new QVBoxLayout();
    texts->addWidget(label(title, QStringLiteral("font-weight: 700; font-size: 15px; color: #0F172A;")));
    auto *sub = label(subtitle, QStringLiteral("color: #64748B; font-size: 12px;"));
    sub->setWordWrap(true);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    if (!pill.isEmpty())
        row->addWidget(label(pill.toUpper(), QStringLiteral("background: #E0E7FF; color: #3730A3; border-radius: 10px; padding: 2px 10px;"
                                                            " font-size: 11px; font-weight: 600;")),
                       0, Qt::AlignTop);
    col->addLayout(row);
}

// A bar filled to value / 100 with the performance gradient.
QProgressBar *bar(double value, const QPair<QColor, QColor> &gradient) {
    auto *b = new QProgressBar();
    // A thousand steps give the bar tenths of a percent: 62.5 becomes 0.625 and then 625. The
    // clamp keeps values outside 0 to 100 on the scale, so 120 fills the bar and -5 leaves it
    // empty.
    b->setRange(0, 1000);
    b->setValue(int(std::clamp(value / 100.0, 0.0, 1.0) * 1000));
    b->setTextVisible(false);
    b->setFixedHeight(8);
    b->setStyleSheet(QStringLiteral("QProgressBar { background: #EEF2F7; border: none; border-radius: 4px; }"
                                    "QProgressBar::chunk { border-radius: 4px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                    " stop:0 %1, stop:1 %2); }")
                         .arg(hex(gradient.first), hex(gradient.second)));
    return b;
}

QPushButton *choice(const QString &text, bool selected, const QString &name) {
    auto *b = new QPushButton(text);
    b->setObjectName(name);
    b->setAccessibleName(text);
    // The chosen grade or term is told by more than its fill: a screen reader says it as checked.
    b->setCheckable(true);
    // A click flips a checkable button by itself, even the one already chosen. The slots connected
    // to these buttons lead to render(), which builds new ones from m_term and m_grade, so the
    // members decide what is shown as checked and not the click.
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(selected ? QStringLiteral("QPushButton { background: #1E40AF; color: white; border-radius: 12px; padding: 3px 10px; border: none; }")
                              : QStringLiteral("QPushButton { background: white; color: #334155; border-radius: 12px; padding: 3px 10px;"
                                               " border: 1px solid #CBD5E1; } QPushButton:focus { border: 2px solid #1E40AF; }"));
    return b;
}
} // namespace marks_analytics_dashboard_detail

// The order matters: m_body and m_keyboard must be set before the first render(), which uses both.
// loadConfig() comes last because a coroutine runs at once up to its first wait, and what follows
// that wait draws into the same layout.
MarksAnalyticsDashboard::MarksAnalyticsDashboard(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("marksAnalyticsDashboard"));
    // Kept as text because it goes as it is into the requests, the headings and the year box.
    m_year = QString::number(Clock::now().date().year());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *audit = new QPushButton();
    audit->setObjectName(QStringLiteral("analyticsAuditLog"));
    audit->setAccessibleName(QStringLiteral("Audit Log"));
    audit->setToolTip(QStringLiteral("Audit Log"));
    audit->setIcon(MaterialIcons::icon(0xe889, Qt::white, 20));
    audit->setFixedSize(40, 40);
    audit->setStyleSheet(QStringLiteral("QPushButton { background: #3279B6; border-radius: 20px; } QPushButton:focus { border: 2px solid #0F172A; }"));
    connect(audit, &QPushButton::clicked, this, [this] { fireAndForget(openAuditLog(), QStringLiteral("audit log")); });
    outer->addWidget(new PlainAppBar(QStringLiteral("Marks Analytics"), true, {audit}, this));
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *page = new QWidget();
    page->setObjectName(QStringLiteral("analyticsBody"));
    page->setStyleSheet(QStringLiteral("#analyticsBody { background: #F7F8FB; }"));
    m_body = new QVBoxLayout(page);
    m_keyboard = KeyboardKeeper(page);
    m_body->setContentsMargins(16, 12, 16, 16);
    m_body->setSpacing(16);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    // m_loadingAnalytics starts as true, so this first drawing shows the hero, the filters and the
    // busy bar while the configuration is read.
    render();
    fireAndForget(loadConfig(), QStringLiteral("marks analytics"));
}

QString MarksAnalyticsDashboard::termLabel() const { return MarksAnalytics::termLabel(m_term, m_termNames); }

// Reads the term count and names before any figures, so the filter panel is right by the time the
// first replies arrive. If no ClassController is registered, the defaults of four terms and no
// names stay and the figures are read all the same.
QCoro::Task<> MarksAnalyticsDashboard::loadConfig() {
    // The coroutine can outlive the widget, for example when the page is closed during the wait.
    // The QPointer lives in the coroutine's own frame and turns null then, so it can be tested
    // without touching this.
    QPointer<MarksAnalyticsDashboard> alive(this);
    // Taken before the wait, so that stillHere() compares the moment of asking with the moment of
    // the answer.
    const SentFor sentFor = SentFor::now();
    co_await MarksController::ensure().loadSchoolMarksConfig();
    // Answered after a sign-out or a change of school: the terms held then are the last school's.
    if (!alive || !sentFor.stillHere())
        co_return;
    if (auto *c = Di::tryFind<ClassController>()) {
        // At least one term remains, because m_term starts at 1 and needs its chip: a count of 0
        // becomes 1, and a missing count becomes 4.
        m_termCount = std::max(1, c->marksTerms.value_or(4));
        m_termNames = c->marksTermNames.value_or(QStringList());
    }
    render();
    co_await reloadAll();
}

QCoro::Task<> MarksAnalyticsDashboard::openAuditLog() {
    QPointer<MarksAnalyticsDashboard> alive(this);
    const SentFor sentFor = SentFor::now();
    co_await Navigator::instance().toNamed(QStringLiteral("/marksAuditLog"));
    // A change undone there changed the marks these figures are of: they are read again.
    if (!alive || !sentFor.stillHere())
        co_return;
    co_await reloadAll();
}

// Used when the term or year changes, on refresh and after the audit log, since both reads depend
// on those. A change of grade alone needs only fetchData().
QCoro::Task<> MarksAnalyticsDashboard::reloadAll() {
    QPointer<MarksAnalyticsDashboard> alive(this);
    // A QCoro task starts when it is called, so this request is already on its way while the marks
    // are awaited below, and the two waits overlap instead of adding up. It also sets
    // m_loadingClasses before the marks are drawn.
    QCoro::Task<> classes = fetchClassesData();
    co_await fetchData();
    if (!alive)
        co_return;
    co_await std::move(classes);
}

// Sets the loading flag and draws, sends the request, then stores the reply only if it passes the
// three checks after the wait. The grade, term and year are read from the members before the wait,
// so those members must be set before this is called.
QCoro::Task<> MarksAnalyticsDashboard::fetchData() {
    QPointer<MarksAnalyticsDashboard> alive(this);
    m_loadingAnalytics = true;
    render();
    std::optional<QString> teacher;
    if (auto *users = Di::tryFind<UserController>()) {
        const QString id = users->teacherRecord.get().id;
        // Null and empty are two different cases here: a null id sends "0", an empty but non-null
        // id sends no teacher at all, and any other id is sent as it is. Testing isEmpty() first
        // would merge the first two, since a null QString is also empty.
        if (id.isNull())
            teacher = QStringLiteral("0");
        else if (!id.isEmpty())
            teacher = id;
    }
    // The service gets the term without a space, such as "Term2". The wording on screen comes from
    // termLabel() or is put together separately, so renaming a term does not affect the request.
    const QString term = QStringLiteral("Term") + QString::number(m_term);
    // Each call takes a number and compares it after the wait. If grade 8 is asked as number 4 and
    // grade 9 as number 5, the reply to 4 finds the counter at 5 and is dropped, whichever of the
    // two answers first.
    const quint64 asked = ++m_analyticsAsked;
    const SentFor sentFor = SentFor::now();
    const Json reply = co_await MarksReportsService::fetchMarksAnalytics(m_year, QString::number(m_grade), teacher, term);
    if (!alive)
        co_return;
    // An overtaken call leaves m_loadingAnalytics set on purpose: the newer call is still waiting
    // and clears the flag itself. Clearing it here would draw the old figures under the new
    // choice.
    if (asked != m_analyticsAsked)
        co_return; // a newer grade, term or year was asked for meanwhile: its reply decides
    if (!sentFor.stillHere())
        co_return; // the last school's (or user's) marks are not shown at the school shown now
    m_loadingAnalytics = false;
    // The contains() test has to come first, because reading a missing key from a const Json is
    // undefined. It is also false when the reply is not an object. The const reference keeps the
    // temporary made by the conditional alive to the end of the function.
    const Json &success = reply.contains("success") ? reply["success"] : Json();
    const Json data = reply.contains("data") ? reply["data"] : Json();
    // Refused, failed or unreadable: the grade's marks are not known, which is not "no marks".
    m_analyticsFailed = !(success.is_boolean() && success.get<bool>() && data.is_object());
    if (!m_analyticsFailed) {
        // Each part is checked by itself, so one that is missing or of the wrong type becomes an
        // empty value of the right type and the other two are kept. The drawing code can then
        // count and loop over them without checking again.
        m_subjects = data.contains("subjects") && data["subjects"].is_array() ? data["subjects"] : Json::array();
        m_learners = data.contains("learners") && data["learners"].is_array() ? data["learners"] : Json::array();
        m_analytics = data.contains("analytics") && data["analytics"].is_object() ? data["analytics"] : Json::object();
    } else {
        // The previous grade's figures must go, or they would stand under the new grade's name.
        // With subjects and learners empty, render() takes its no-data branch, where
        // m_analyticsFailed selects the wording.
        m_subjects = Json::array();
        m_learners = Json::array();
        m_analytics = Json::object();
    }
    render();
}

// Follows the same steps as fetchData(), but the request carries no grade: one reply covers the
// grades of the school. That is why selectGrade() does not call it.
QCoro::Task<> MarksAnalyticsDashboard::fetchClassesData() {
    QPointer<MarksAnalyticsDashboard> alive(this);
    m_loadingClasses = true;
    render();
    const QString term = QStringLiteral("Term") + QString::number(m_term);
    // A counter separate from that of the marks read: pressing a grade chip raises only
    // m_analyticsAsked, so a class reply on its way stays valid.
    const quint64 asked = ++m_classesAsked;
    const SentFor sentFor = SentFor::now();
    const Json reply = co_await MarksReportsService::fetchClassMarksStatus(m_year, m_excludeRegister, std::nullopt, term);
    if (!alive)
        co_return;
    if (asked != m_classesAsked)
        co_return; // a newer term, year or register choice was asked for meanwhile: its reply decides
    if (!sentFor.stillHere())
        co_return; // the last school's (or user's) classes are not shown at the school shown now
    m_loadingClasses = false;
    const Json &success = reply.contains("success") ? reply["success"] : Json();
    const Json data = reply.contains("data") ? reply["data"] : Json();
    // Refused, failed or unreadable: the grades' figures are not known, which is not "no grades".
    m_classesFailed = !(success.is_boolean() && success.get<bool>() && data.is_object() && data.contains("classes") && data["classes"].is_array());
    m_classes = !m_classesFailed ? data["classes"] : Json::array();
    // Until a grade is chosen, a school whose classes have no class in the opening grade (a high
    // school has no Grade 7) shows its lowest grade instead of an empty page.
    std::optional<int> lowest;
    // Entries without a usable grade are skipped and the rest decide. With m_grade at 7 and
    // classes in grades 10, 8 and 12, lowest goes 10, 8, 8 and hasSelected stays false.
    bool hasSelected = false;
    for (const Json &c : m_classes) {
        if (!c.is_object())
            continue;
        // Either spelling of the key is accepted, and "grade" wins if both are present, even when
        // its value is null.
        const Json &key = c.contains("grade") ? c["grade"] : c.contains("Grade") ? c["Grade"] : Json();
        bool isNumber = false;
        // Parsing goes through the text form, so a number and a string are treated alike: " 8 "
        // gives 8, while "8A" fails toInt() and leaves isNumber false. A null key is not parsed,
        // which also leaves it false.
        const int g = key.is_null() ? -1 : TypeUtil::textForm(key).trimmed().toInt(&isNumber);
        // The same range as the chips in filterPanel(), so a grade picked here has a chip to show
        // as chosen.
        if (!isNumber || g < 0 || g > 12)
            continue;
        hasSelected = hasSelected || g == m_grade;
        lowest = lowest ? std::min(*lowest, g) : g;
    }
    // If the school has classes in the current grade, or no entry held a usable grade, m_grade
    // stays. m_gradeChosen is not set here, so a later class reply may move the grade again until
    // the user presses a chip.
    if (!m_gradeChosen && lowest && !hasSelected) {
        m_grade = *lowest;
        // Raises m_analyticsAsked, so a marks reply still on its way for the grade just left is
        // dropped. It is not awaited, which lets the class figures be drawn straight away.
        fireAndForget(fetchData(), QStringLiteral("marks analytics"));
    }
    render();
}

void MarksAnalyticsDashboard::selectGrade(int grade) {
    // Set before anything is awaited, so that a class reply arriving later can no longer replace
    // the user's grade with the school's lowest.
    m_gradeChosen = true;
    m_grade = grade;
    render();
    fireAndForget(fetchData(), QStringLiteral("marks analytics"));
}

void MarksAnalyticsDashboard::selectTerm(int term) {
    m_term = term;
    render();
    fireAndForget(reloadAll(), QStringLiteral("marks analytics"));
}

void MarksAnalyticsDashboard::toggleExcludeRegister() {
    // Flipped before the fetch, which reads the flag while building its request. Only the class
    // status request carries it, so the marks are not read again.
    m_excludeRegister = !m_excludeRegister;
    render();
    fireAndForget(fetchClassesData(), QStringLiteral("marks analytics"));
}

// Drawn by render() in each state, also while loading and when there are no marks, so it has to
// cope with empty JSON. It works out its own metrics because render() computes its copy only after
// the loading and no-data exits.
QWidget *MarksAnalyticsDashboard::hero() {
    using namespace marks_analytics_dashboard_detail;
    const QList<SubjectMetric> metrics = MarksAnalytics::subjectMetrics(m_subjects, m_learners);
    const double average = MarksAnalytics::classAverage(m_analytics, metrics);
    const int learners = MarksAnalytics::learnerCount(m_analytics, m_learners);
    QString school;
    if (auto *channels = Di::tryFind<ChannelController>())
        school = channels->selectedChannel.get().SchoolName.trimmed();
    if (school.isEmpty())
        school = QStringLiteral("School");
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("analyticsHero"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#analyticsHero { border-radius: 18px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                                    " stop:0 #0F172A, stop:1 #1E40AF); }"));
    SafeImage::guard(w); // its deep blue with white words in dark mode too (inverted: black on gold)
    // Narrow: the text block above the tiles; wide: side by side, half the width each.
    auto *outerBox = m_wide ? static_cast<QBoxLayout *>(new QHBoxLayout(w)) : new QVBoxLayout(w);
    outerBox->setContentsMargins(18, 16, 18, 16);
    outerBox->setSpacing(16);
    auto *col = new QVBoxLayout();
    outerBox->addLayout(col, 1);
    const QString line1 = (QStringLiteral("MARKS ANALYTICS · ") + school).toUpper();
    const QString line2 = QStringLiteral("%1 · Term %2").arg(m_year).arg(m_term);
    const QString line3 = QStringLiteral("%1 learners · %2 subjects tracked").arg(learners).arg(m_subjects.size());
    // Starts the record that heroTexts() returns: these three lines first, then one entry for each
    // tile in the order of the list below. The assignment replaces earlier content, so it must
    // come before the tiles are appended.
    m_heroTexts = {line1, line2, line3};
    col->addWidget(label(line1, QStringLiteral("color: #BFDBFE; font-size: 11px; font-weight: 600; letter-spacing: 1px;")));
    col->addWidget(label(line2, QStringLiteral("color: white; font-size: 24px; font-weight: 700;")));
    col->addWidget(label(line3, QStringLiteral("color: #CBD5E1; font-size: 12px;")));
    auto *tiles = new QHBoxLayout();
    // Either result can be empty, for instance without any subjects. The tile then shows the text
    // for zero percent, a "-" as its caption and no chart.
    const auto top = MarksAnalytics::topSubject(metrics);
    const auto focus = MarksAnalytics::focusSubject(metrics);
    struct Tile {
        QString label;
        QString value;
        QString caption;
        QList<double> trend;
        QColor colour;
    };
    using MarksAnalytics::percentText;
    // Without a learner's marks and without the school's average there is no class average: "0%"
    // read as a class that scored nothing.
    const QString averageText = average <= 0 && m_learners.empty() ? QStringLiteral("—") : percentText(average);
    const QList<Tile> list = {
        {QStringLiteral("Class Avg"), averageText, QStringLiteral("%1 learners").arg(learners), MarksAnalytics::classTrend(m_analytics), QColor(0x2563EB)},
        {QStringLiteral("Top"), percentText(top ? top->average : 0), top ? top->subjectName : QStringLiteral("-"), top ? top->trend : QList<double>(),
         QColor(0x059669)},
        {QStringLiteral("Focus"), percentText(focus ? focus->average : 0), focus ? focus->subjectName : QStringLiteral("-"),
         focus ? focus->trend : QList<double>(), QColor(0xDC2626)},
    };
    for (const Tile &t : list) {
        auto *tile = new QWidget();
        tile->setObjectName(QStringLiteral("analyticsTile"));
        tile->setAttribute(Qt::WA_StyledBackground);
        // An alpha of 30 out of 255 is about 12 percent white, which lets the hero's gradient show
        // through.
        tile->setStyleSheet(QStringLiteral("#analyticsTile { background: rgba(255,255,255,30); border-radius: 12px; }"));
        auto *tc = new QVBoxLayout(tile);
        auto *line = new QHBoxLayout();
        auto *texts = new QVBoxLayout();
        texts->addWidget(label(t.label.toUpper(), QStringLiteral("color: #E2E8F0; font-size: 10px; font-weight: 600;")));
        texts->addWidget(label(t.value, QStringLiteral("color: white; font-size: 20px; font-weight: 700;"), "analyticsTileValue"));
        texts->addWidget(label(t.caption, QStringLiteral("color: #CBD5E1; font-size: 11px;")));
        line->addLayout(texts, 1);
        // Only figures the reply carries are drawn; without them the tile shows its value alone.
        if (t.trend.size() >= 2) {
            // The colour of a tile is used only for its line, and lighter(160) raises its
            // brightness so that it stands out on the dark gradient.
            auto *chart = new KMiniLineChart(t.trend, t.colour.lighter(160), true);
            chart->setFixedSize(72, 36);
            line->addWidget(chart, 0, Qt::AlignBottom);
            // Counts the lines of the hero and of the breakdown together; render() sets it back to
            // 0 before either is built.
            ++m_trendCharts;
        }
        tc->addLayout(line);
        m_heroTexts << t.label + QStringLiteral(": ") + t.value + QStringLiteral(" ") + t.caption;
        tiles->addWidget(tile, 1);
    }
    outerBox->addLayout(tiles, 1);
    return w;
}

// The panel is thrown away and built again at each drawing, so its controls take their state from
// the members. A choice kept only in a control would be lost at the next render().
QWidget *MarksAnalyticsDashboard::filterPanel() {
    using namespace marks_analytics_dashboard_detail;
    QWidget *w = card("analyticsFilters");
    auto *flow = new KFlowLayout(w, 18, 10);
    auto group = [](const QString &name, QWidget *control) {
        auto *g = new QWidget();
        auto *v = new QVBoxLayout(g);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(label(name.toUpper(), QStringLiteral("color: #475569; font-size: 10px; font-weight: 600;")));
        v->addWidget(control);
        return g;
    };
    auto *year = new QComboBox();
    year->setObjectName(QStringLiteral("analyticsYear"));
    year->setAccessibleName(QStringLiteral("Year"));
    // The year is read again at each drawing, while m_year is kept from when the page was built or
    // from the last choice. A page opened in one year and redrawn in the next still finds its year
    // in the list, as now - 1.
    const int now = Clock::now().date().year();
    year->addItems({QString::number(now - 1), QString::number(now)});
    year->setCurrentText(m_year);
    // activated comes only from the user, so filling the box and setting its text start no reload.
    // It also comes when the same year is picked again, which then reads the figures afresh.
    connect(year, &QComboBox::activated, this, [this, year](int) {
        // The text must be read before render(), because render() clears the layout that holds
        // this very box.
        m_year = year->currentText();
        render();
        fireAndForget(reloadAll(), QStringLiteral("marks analytics"));
    });
    flow->addWidget(group(QStringLiteral("Year"), year));
    auto *terms = new QWidget();
    auto *trow = new QHBoxLayout(terms);
    trow->setContentsMargins(0, 0, 0, 0);
    for (int t = 1; t <= m_termCount; ++t) {
        auto *b = choice(QString::number(t), t == m_term, QStringLiteral("analyticsTerm_%1").arg(t));
        // Replaces the bare number that choice() set as the accessible name, so a screen reader
        // says "Term 2" and not just "2". The grade chips below do the same.
        b->setAccessibleName(QStringLiteral("Term %1").arg(t));
        connect(b, &QPushButton::clicked, this, [this, t] { selectTerm(t); });
        trow->addWidget(b);
    }
    flow->addWidget(group(QStringLiteral("Term"), terms));
    auto *grades = new QWidget();
    auto *grow = new QHBoxLayout(grades);
    grow->setContentsMargins(0, 0, 0, 0);
    grow->setSpacing(4);
    // Grade R is 0 in m_grade, in the request and in the object names; only its wording differs.
    for (int g = 0; g <= 12; ++g) {
        auto *b = choice(g == 0 ? QStringLiteral("R") : QString::number(g), g == m_grade, QStringLiteral("analyticsGrade_%1").arg(g));
        b->setAccessibleName(MarksAnalytics::gradeLabel(g));
        connect(b, &QPushButton::clicked, this, [this, g] { selectGrade(g); });
        grow->addWidget(b);
    }
    flow->addWidget(group(QStringLiteral("Grade"), grades));
    auto *options = new QWidget();
    auto *orow = new QHBoxLayout(options);
    orow->setContentsMargins(0, 0, 0, 0);
    auto *compare = new QCheckBox(QStringLiteral("Compare to last year"));
    compare->setObjectName(QStringLiteral("analyticsCompare"));
    compare->setAccessibleName(QStringLiteral("Compare to last year"));
    compare->setChecked(m_compare);
    connect(compare, &QCheckBox::toggled, this, [this](bool on) { m_compare = on; });
    auto *exclude = new QCheckBox(QStringLiteral("Exclude register classes"));
    exclude->setObjectName(QStringLiteral("analyticsExcludeRegister"));
    exclude->setAccessibleName(QStringLiteral("Exclude register classes"));
    exclude->setChecked(m_excludeRegister);
    // clicked and not toggled, because the slot flips m_excludeRegister instead of taking the
    // box's state. A toggled signal caused by code would flip the member once more and leave the
    // two apart.
    connect(exclude, &QCheckBox::clicked, this, [this] { toggleExcludeRegister(); });
    auto *refresh = new QPushButton();
    refresh->setObjectName(QStringLiteral("analyticsRefresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setIcon(MaterialIcons::icon(0xe5d5, QColor(0x1E40AF), 20));
    connect(refresh, &QPushButton::clicked, this, [this] { fireAndForget(reloadAll(), QStringLiteral("marks analytics")); });
    orow->addWidget(compare);
    orow->addWidget(exclude);
    orow->addWidget(refresh);
    flow->addWidget(group(QStringLiteral("Options"), options));
    return w;
}

// Rows are drawn in the order given and nothing is sorted here, so metrics must arrive with the
// highest average first for the subtitle to hold. The names go into m_ranked in that same order.
QWidget *MarksAnalyticsDashboard::rankedCard(const QList<SubjectMetric> &metrics) {
    using namespace marks_analytics_dashboard_detail;
    QWidget *w = card("analyticsRanked");
    auto *col = new QVBoxLayout(w);
    header(col, QStringLiteral("Subjects by class average"),
           QStringLiteral("%1 · %2 · ranked high to low").arg(MarksAnalytics::gradeLabel(m_grade), termLabel()), termLabel());
    // Can happen even though render() found data: its no-data test needs subjects and learners
    // both to be empty, so learners without subjects still get this far.
    if (metrics.isEmpty()) {
        col->addWidget(label(QStringLiteral("No subject averages available."), QStringLiteral("color: #64748B;"), "analyticsNoAverages"),
                       0, Qt::AlignHCenter);
        return w;
    }
    auto *grid = new QGridLayout();
    int r = 0;
    for (const SubjectMetric &m : metrics) {
        m_ranked << m.subjectName;
        auto *accent = new QWidget();
        accent->setFixedSize(4, 18);
        accent->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(hex(m.accent)));
        grid->addWidget(accent, r, 0);
        grid->addWidget(label(m.subjectName, QStringLiteral("color: #0F172A;")), r, 1);
        grid->addWidget(bar(m.average, MarksAnalytics::performanceGradient(m.average)), r, 2);
        grid->addWidget(label(MarksAnalytics::percentText(m.average),
                              QStringLiteral("font-weight: 700; color: %1;").arg(hex(MarksAnalytics::performanceColor(m.average)))),
                        r, 3);
        ++r;
    }
    // The bar column takes all the spare width, so the bars start and end at the same place in
    // every row and can be compared by eye.
    grid->setColumnStretch(2, 1);
    col->addLayout(grid);
    return w;
}

// Two sources share this card: the bars come from the marks read and the grade rows from the class
// read. Either can be newer than the other, so the lower half has its own loading and failure
// texts.
QWidget *MarksAnalyticsDashboard::distributionCard(double classAverage) {
    using namespace marks_analytics_dashboard_detail;
    QWidget *w = card("analyticsDistribution");
    auto *col = new QVBoxLayout(w);
    header(col, QStringLiteral("Distribution"), QStringLiteral("Mark bands & grade levels"));
    const QHash<QString, int> counts = MarksAnalytics::distributionCounts(m_analytics, m_learners);
    BarChartModel model;
    ChartSeries series;
    series.name = QStringLiteral("Learners");
    series.color = QColor(0x1E40AF);
    // Starts at 1 so that the axis has a height even when no learner falls in any band. With
    // counts of 0, 3 and 5 the axis ends at 5; with only zeros it ends at 1.
    double top = 1;
    for (const PerformanceBand &b : MarksAnalytics::bands()) {
        model.categories << b.shortLabel;
        // A band missing from the counts gets 0 and keeps its place, so the position of a bar is
        // also its index in bands(). The colour and tooltip functions below rely on that.
        const int n = counts.value(b.rangeKey, 0);
        series.values << n;
        top = std::max(top, double(n));
    }
    model.series = {series};
    model.axisMin = 0;
    model.axisMax = top;
    model.showGrid = false;
    model.showValueAxis = false;
    // The colours run from low to high and must stay in the order of bands(). value() returns an
    // invalid colour for an index past the list, where operator[] would be out of bounds.
    model.barColor = [](int, int index, double) {
        static const QList<QColor> colours = {QColor(0xDC2626), QColor(0xEA580C), QColor(0xD97706), QColor(0xCA8A04),
                                              QColor(0x65A30D), QColor(0x059669), QColor(0x065F46)};
        return colours.value(index);
    };
    // Captures nothing, since the chart calls it on hover, long after this function has returned.
    // The index can be used directly because the model holds one bar for each band.
    model.tooltip = [](int, int index) {
        const PerformanceBand &b = MarksAnalytics::bands()[index];
        return b.rangeKey + QStringLiteral(" ") + b.levelName;
    };
    // A new chart is made at each full drawing, so a pointer taken from distributionChart() must
    // not be kept across a render().
    m_bars = new KBarChart();
    m_bars->setObjectName(QStringLiteral("analyticsBands"));
    m_bars->setAccessibleName(QStringLiteral("Learners per mark band"));
    m_bars->setModel(model);
    m_bars->setMinimumHeight(160);
    col->addWidget(m_bars);
    col->addWidget(label(m_loadingClasses ? QStringLiteral("BY GRADE LEVEL · LOADING") : QStringLiteral("BY GRADE LEVEL"),
                         QStringLiteral("color: #475569; font-size: 10px; font-weight: 600;")));
    auto *grid = new QGridLayout();
    int r = 0;
    // fetchClassesData() leaves m_classes alone until its reply is accepted, so the earlier rows
    // stay visible during a reload and only the heading above them says that it is loading.
    for (const GradeMiniMetric &g : MarksAnalytics::gradeMiniMetrics(m_classes, m_grade, classAverage)) {
        // "0" becomes "Gr R" and "10" becomes "Gr 10".
        const QString name = g.grade == QLatin1String("0") ? QStringLiteral("Gr R") : QStringLiteral("Gr ") + g.grade;
        m_gradeRows << name + QStringLiteral(" ") + MarksAnalytics::percentText(g.value);
        grid->addWidget(label(name, QStringLiteral("color: #334155;")), r, 0);
        grid->addWidget(bar(g.value, {QColor(0x1E40AF), QColor(0x3B82F6)}), r, 1);
        grid->addWidget(label(MarksAnalytics::percentText(g.value), QStringLiteral("color: #334155;")), r, 2);
        ++r;
    }
    grid->setColumnStretch(1, 1);
    col->addLayout(grid);
    // m_classesFailed still holds the outcome of the previous read while a new one is under way,
    // so the loading flag is tested first. The message also goes into m_gradeRows, which lets a
    // test tell a failed read from a school without grades.
    if (!m_loadingClasses && m_classesFailed) {
        m_gradeRows << QStringLiteral("The grade figures could not be loaded.");
        col->addWidget(label(m_gradeRows.last(), QStringLiteral("color: #C62828;"), "analyticsGradesFailed"));
    }
    return w;
}

QWidget *MarksAnalyticsDashboard::breakdownCard(const QList<SubjectMetric> &metrics) {
    using namespace marks_analytics_dashboard_detail;
    QWidget *w = card("analyticsBreakdown");
    auto *col = new QVBoxLayout(w);
    // Subjects can have trends of different lengths, and the note names the longest: lengths of 0,
    // 2 and 3 give "Trend over the last 3 terms". If none reaches 2, no line is drawn below and
    // the note is left out.
    qsizetype longest = 0;
    for (const SubjectMetric &m : metrics)
        longest = std::max(longest, m.trend.size());
    QStringList parts;
    // The trend note only when real per-term figures are drawn.
    if (longest >= 2)
        parts << QStringLiteral("Trend over the last %1 terms").arg(longest);
    parts << QStringLiteral("%1 missing marks").arg(MarksAnalytics::missingMarks(m_analytics))
          << QStringLiteral("%1 at risk").arg(MarksAnalytics::atRiskCount(m_analytics));
    // With a trend, the subtitle reads for example "Trend over the last 3 terms · 4 missing marks
    // · 2 at risk"; without one it starts at the missing marks.
    m_breakdownSubtitle = parts.join(QStringLiteral(" · "));
    header(col, QStringLiteral("Subject breakdown"), m_breakdownSubtitle, QStringLiteral("%1 subjects").arg(metrics.size()));
    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(14);
    const QStringList headings = {QStringLiteral("Subject"), QStringLiteral("Avg"), QStringLiteral("Trend"), QStringLiteral("Top learner"),
                                  QStringLiteral("Pass rate")};
    for (int c = 0; c < headings.size(); ++c)
        grid->addWidget(label(headings[c].toUpper(), QStringLiteral("color: #475569; font-size: 10px; font-weight: 600;")), 0, c);
    // Row 0 holds the headings.
    int r = 1;
    for (const SubjectMetric &m : metrics) {
        // A long subject or learner name goes on further lines: on one line it made the card, and
        // with it the page, wider than an 800-wide window, cutting off the figures at the right.
        // The subject's accent bar beside its name (a label's own left border is not drawn).
        auto *subject = new QHBoxLayout();
        subject->setSpacing(6);
        auto *accent = new QWidget();
        accent->setObjectName(QStringLiteral("analyticsBreakdownAccent"));
        accent->setFixedSize(4, 18);
        accent->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(hex(m.accent)));
        subject->addWidget(accent, 0, Qt::AlignVCenter);
        auto *name = label(m.subjectName, QStringLiteral("color: #0F172A;"));
        name->setWordWrap(true);
        subject->addWidget(name, 1);
        grid->addLayout(subject, r, 0);
        const QColor avgColour = MarksAnalytics::performanceColor(m.average);
        grid->addWidget(label(MarksAnalytics::percentText(m.average), QStringLiteral("font-weight: 700; color: %1;").arg(hex(avgColour))), r, 1);
        // A line needs two points. A subject with fewer gets a dash, so its cell is not mistaken
        // for one that failed to draw.
        if (m.trend.size() >= 2) {
            auto *chart = new KMiniLineChart(m.trend, avgColour, false);
            chart->setFixedSize(80, 28);
            grid->addWidget(chart, r, 2);
            ++m_trendCharts;
        } else {
            grid->addWidget(label(QStringLiteral("—"), QStringLiteral("color: #475569;")), r, 2);
        }
        auto *topBox = new QHBoxLayout();
        auto *top = label(m.topLearner, QStringLiteral("color: #334155;"));
        top->setWordWrap(true);
        topBox->addWidget(top);
        const QColor topColour = MarksAnalytics::performanceColor(m.topMark);
        // The mark's own colour is used twice: solid for the text and, at 26 out of 255 or about
        // 10 percent, as the tint behind it.
        topBox->addWidget(label(MarksAnalytics::percentText(m.topMark),
                                QStringLiteral("color: %1; background: rgba(%2,%3,%4,26); border-radius: 8px; padding: 1px 6px;")
                                    .arg(hex(topColour)).arg(topColour.red()).arg(topColour.green()).arg(topColour.blue())));
        topBox->addStretch(1);
        grid->addLayout(topBox, r, 3);
        auto *pass = new QHBoxLayout();
        auto *pbar = bar(m.passRate, MarksAnalytics::performanceGradient(m.passRate));
        // A fixed width keeps the pass rates comparable from row to row; otherwise the bar would
        // share its width with a label whose length varies.
        pbar->setFixedWidth(90);
        pass->addWidget(pbar);
        pass->addWidget(label(MarksAnalytics::percentText(m.passRate), QStringLiteral("color: #334155;")));
        grid->addLayout(pass, r, 4);
        ++r;
    }
    col->addLayout(grid);
    return w;
}

// Rebuilds everything from the members and sends no request, so callers change the members first
// and then call this. It leaves at one of three points: loading, no data, or the full page.
void MarksAnalyticsDashboard::render() {
    using namespace marks_analytics_dashboard_detail;
    // Has to come before the layout is cleared, while the control with the focus still exists.
    m_keyboard.note();
    // The guard runs on each of the three ways out, so the focus is also put back when the loading
    // or no-data branch returns early.
    const auto drawn = qScopeGuard([this] { m_keyboard.restore(); });
    LayoutReset::clear(m_body);
    // The card builders append to these records, so without a reset each drawing would add to the
    // last one's. They also have to be empty when a card is not drawn at all.
    m_heroTexts.clear();
    m_ranked.clear();
    m_gradeRows.clear();
    m_breakdownSubtitle.clear();
    m_emptyText.clear();
    m_trendCharts = 0;
    // The old chart goes with the cleared layout, and only distributionCard() sets a new one. On
    // the loading and no-data pages the pointer therefore stays null.
    m_bars = nullptr;
    m_body->addWidget(hero());
    // Wide with data, the filter panel sits below the ranked row; while loading or without data it
    // stays under the hero, so the grade and term can still be changed.
    const bool noData = m_subjects.empty() && m_learners.empty();
    if (!m_wide || m_loadingAnalytics || noData)
        m_body->addWidget(filterPanel());
    // Tested before the no-data case, because the JSON members are empty until the first reply and
    // would otherwise read as a grade without marks.
    if (m_loadingAnalytics) {
        QWidget *loading = card("analyticsLoading");
        loading->setFixedHeight(260);
        auto *v = new QVBoxLayout(loading);
        auto *bar = new QProgressBar();
        // Equal limits of 0 make Qt show a moving busy indicator instead of a share of progress.
        bar->setRange(0, 0);
        bar->setAccessibleName(QStringLiteral("Loading"));
        v->addWidget(bar, 0, Qt::AlignVCenter);
        m_body->addWidget(loading);
        m_body->addStretch(1);
        return;
    }
    if (noData) {
        QWidget *empty = card("analyticsEmpty");
        empty->setMinimumHeight(260);
        auto *v = new QVBoxLayout(empty);
        m_emptyText = m_analyticsFailed
                          ? QStringLiteral("The marks data for %1, %2 %3 could not be loaded.").arg(MarksAnalytics::gradeLabel(m_grade), termLabel(), m_year)
                          : QStringLiteral("No marks data available for %1, %2 %3.").arg(MarksAnalytics::gradeLabel(m_grade), termLabel(), m_year);
        v->addStretch(1);
        v->addWidget(MaterialIcons::label(0xe26b, 40, QColor(0x94A3B8)), 0, Qt::AlignHCenter);
        v->addWidget(label(m_emptyText, QStringLiteral("color: #475569;"), "analyticsEmptyText"), 0, Qt::AlignHCenter);
        auto *refresh = new QPushButton(QStringLiteral("Refresh"));
        refresh->setObjectName(QStringLiteral("analyticsEmptyRefresh"));
        refresh->setAccessibleName(QStringLiteral("Refresh"));
        refresh->setIcon(MaterialIcons::icon(0xe5d5, QColor(0x1E40AF), 18));
        connect(refresh, &QPushButton::clicked, this, [this] { fireAndForget(reloadAll(), QStringLiteral("marks analytics")); });
        v->addWidget(refresh, 0, Qt::AlignHCenter);
        v->addStretch(1);
        m_body->addWidget(empty);
        m_body->addStretch(1);
        return;
    }
    const QList<SubjectMetric> metrics = MarksAnalytics::subjectMetrics(m_subjects, m_learners);
    const double average = MarksAnalytics::classAverage(m_analytics, metrics);
    if (m_wide) {
        auto *row = new QHBoxLayout();
        row->setSpacing(16);
        // Stretches of 6 and 4 split the row: at a page width of 860, the margins leave 828 and
        // the gap 812, so about 487 and 325 as far as the contents allow. AlignTop lets the
        // shorter card keep its own height.
        row->addWidget(rankedCard(metrics), 6, Qt::AlignTop);
        row->addWidget(distributionCard(average), 4, Qt::AlignTop);
        m_body->addLayout(row);
        m_body->addWidget(filterPanel());
    } else {
        m_body->addWidget(rankedCard(metrics));
        m_body->addWidget(distributionCard(average));
    }
    m_body->addWidget(breakdownCard(metrics));
    m_body->addStretch(1);
}

// Redraws only when the width crosses 860, not at every step of a drag: 700 to 850 does nothing,
// 850 to 870 rebuilds once. m_wide is stored first because render() and hero() choose their layout
// by it, and no figures are read again.
void MarksAnalyticsDashboard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= 860;
    if (wide != m_wide) {
        m_wide = wide;
        render();
    }
}
