/*
 * Builds the principal's dashboard page and keeps it in step with its controller, which holds the
 * figures, the choices made and each section's load state. The constructor lays the page out once,
 * then starts the controller after the first frame. From then on, each change the controller
 * signals queues one sync, which copies its state into the widgets and ends by fitting them to the
 * width. User actions go the other way: they set a choice or ask for a section load, and the
 * answer returns through sync. Tapped figures take a separate path through openDrillDown, a
 * coroutine that outlives the tap and so checks after each wait that the page is still there.
 */
#include "principal_dashboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <initializer_list>

#include "controllers/dashboard/principal_dashboard_controller.h"
#include "core/async.h"
#include "models/dashboard/dashboard_periods.h"
#include "models/dashboard/priority_alerts.h"
#include "models/dashboard/section_values.h"
#include "routes/page_registry.h"
#include "services/dashboard/dashboard_service.h"
#include "ui/after_frame.h"
#include "utils/type_util.h"
#include "views/dashboard/dashboard_section.h"
#include "views/dashboard/academic_section_view.h"
#include "views/dashboard/attendance_section_view.h"
#include "views/dashboard/missing_assignments_dialog.h"
#include "views/dashboard/subject_performance_block.h"
#include "views/dashboard/discipline_tracking_section.h"
#include "views/dashboard/learner_details_page.h"
#include "views/dashboard/term_completion_view.h"
#include "views/dashboard/whereabouts_section_view.h"
#include "views/dashboard/engagement_view.h"
#include "views/dashboard/teacher_stats_view.h"
#include "views/dashboard/fee_collection_section.h"
#include "views/dashboard/parent_communication_section.h"
#include "views/dashboard/staff_performance_section.h"
#include "views/dashboard/priority_alerts_section.h"
#include "views/dashboard/section_time_selector.h"
#include "views/dashboard/drill_down_modal.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/toasts/snackbar_utils.h"
#include "utils/gateway/sent_for.h"

namespace principal_dashboard_detail {
// A namespace-scope constant, so the route is registered while the program's static objects are
// initialised, before any page is asked for. The factory makes a page without a parent.
const PageRegistry::Add page(QStringLiteral("/principal-dashboard"), [](const RouteCtx &) { return new PrincipalDashboard(); });

char16_t icon(const char *name) { return MaterialIcons::byName(QString::fromLatin1(name)); }

// Makes one of the three app bar choices. The accessible name is passed in because the box has no
// visible caption of its own.
QComboBox *appBarBox(const QString &name, const QString &accessible, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->setAccessibleName(accessible);
    box->setStyleSheet(QStringLiteral("QComboBox { background: white; border-radius: 6px; padding: 2px 8px; }"));
    return box;
}

// The style rule is tied to the object name, so the border and rounding stay on the card itself; a
// bare property list would be inherited by the labels inside it. A card given another object name
// later would lose its look.
QFrame *card(QWidget *parent, const char *name = "dashboardCard") {
    auto *c = new QFrame(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 12px; border: 1px solid #E0E0E0; }")
                         .arg(QString::fromLatin1(name)));
    return c;
}

// What a section shows until its own view is built.
QWidget *notice(QWidget *parent) {
    // addSection makes this without a parent and hands it to the section's frame in place of a
    // content view.
    auto *l = new QLabel(QStringLiteral("This section is not available in this version."), parent);
    l->setObjectName(QStringLiteral("sectionNotice"));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #757575; padding: 16px;"));
    return l;
}

// A loading dialog that a click outside does not close.
class LoadingCard : public QFrame {
public:
    // Has no button and gives no answer: openDrillDown closes it when the rows arrive, and Escape
    // can close it before that.
    explicit LoadingCard(const QString &text) {
        setObjectName(QStringLiteral("drillDownLoading"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(24, 20, 24, 20);
        row->addWidget(new LoadingIndicator(28, this));
        auto *label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("drillDownLoadingText"));
        row->addWidget(label);
    }
};

// A drill-down whose rows got no answer: says so, with Retry (closes with true) and Close.
class DrillDownFailedCard : public QFrame {
public:
    // The card reports through the modal's answer: Retry closes it with true, and openDrillDown
    // treats whatever does not convert to true as giving up. A new way out of this card therefore
    // needs no handling there unless it should fetch again.
    explicit DrillDownFailedCard(const QString &title) {
        setObjectName(QStringLiteral("drillDownFailed"));
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(24, 20, 24, 16);
        LoadFailedOptions o;
        o.objectName = QStringLiteral("drillDownLoadFailed");
        o.messageName = QStringLiteral("drillDownFailedMessage");
        o.retryName = QStringLiteral("drillDownRetry");
        o.retryAccessibleName = QStringLiteral("Retry ") + title;
        o.icon = true;
        o.onRetry = [this] { KitModal::close(this, true); };
        m_failed = new LoadFailedView(title + QStringLiteral(" could not be loaded."), o, this);
        col->addWidget(m_failed);
        auto *close = new QPushButton(QStringLiteral("Close"), this);
        close->setObjectName(QStringLiteral("drillDownFailedClose"));
        close->setAccessibleName(QStringLiteral("Close"));
        close->setFlat(true);
        QObject::connect(close, &QPushButton::clicked, this, [this] { KitModal::close(this); });
        col->addWidget(close, 0, Qt::AlignRight);
    }
    LoadFailedView *failed() const { return m_failed; }

private:
    LoadFailedView *m_failed = nullptr;
};

// A task that has already finished, for handleAlertTap to return when there is nothing to open.
// That function has no co_await or co_return of its own, so it must hand back some task.
QCoro::Task<> nothing() { co_return; }
} // namespace principal_dashboard_detail

// The order matters here. The controller comes first because addSection reads periods from it, and
// m_column must have its layout before any section is added. Sections appear on the page in the
// order of the addSection and addComponent calls.
PrincipalDashboard::PrincipalDashboard(QWidget *parent) : QWidget(parent) {
    using namespace principal_dashboard_detail;
    setObjectName(QStringLiteral("principalDashboard"));
    m_ctrl = new PrincipalDashboardController(this);

    // App bar choices.
    m_period = appBarBox(QStringLiteral("dashboardPeriod"), QStringLiteral("Period"), this);
    // The second text of each pair is the item's data. It is what setSelectedPeriod receives and
    // what sync looks up with findData, so the label can be reworded freely while the data has to
    // match the controller's values.
    for (auto [label, value] : {std::pair{"Today", "today"}, {"This Week", "week"}, {"30 Days", "30days"}})
        m_period->addItem(QString::fromLatin1(label), QString::fromLatin1(value));
    m_year = appBarBox(QStringLiteral("dashboardYear"), QStringLiteral("Academic year"), this);
    for (const QString &y : PrincipalDashboardController::yearChoices())
        m_year->addItem(y, y);
    m_term = appBarBox(QStringLiteral("dashboardTerm"), QStringLiteral("Term"), this);
    // The item's data is empty, which stands for no particular term: showInputMarks turns an empty
    // selectedTerm into no term at all.
    m_term->addItem(QStringLiteral("All Terms"), QString());
    for (int t = 1; t <= 4; ++t)
        m_term->addItem(QStringLiteral("Term %1").arg(t), QStringLiteral("Term %1").arg(t));
    auto *refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("dashboardRefresh"));
    refresh->setIcon(MaterialIcons::icon(MaterialIcons::refresh, Qt::white));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    refresh->setFocusPolicy(Qt::StrongFocus);
    // The activated signal is sent for a user's choice and not for setCurrentIndex. sync sets
    // these boxes from the controller each time it runs, and with currentIndexChanged those calls
    // would come back as new choices.
    connect(m_period, &QComboBox::activated, this, [this](int i) { m_ctrl->setSelectedPeriod(m_period->itemData(i).toString()); });
    connect(m_year, &QComboBox::activated, this, [this](int i) { m_ctrl->setSelectedYear(m_year->itemData(i).toString()); });
    connect(m_term, &QComboBox::activated, this, [this](int i) { m_ctrl->setSelectedTerm(m_term->itemData(i).toString()); });
    connect(refresh, &QToolButton::clicked, this, [this] { m_ctrl->loadAllStatistics(); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The three choices sit in the bar on wide windows; on narrow ones the title leaves them too
    // little room, so they move to a strip of their own under the bar (see applyWidth).
    m_filters = new QWidget(this);
    m_filters->setObjectName(QStringLiteral("dashboardFilters"));
    auto *filterRow = new QHBoxLayout(m_filters);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(6);
    // Equal stretch shares the row evenly between the three boxes, in the bar as well as in the
    // strip.
    for (QComboBox *box : {m_period, m_year, m_term}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        filterRow->addWidget(box, 1);
    }
    // The bar takes m_filters into a layout of its own. applyWidth later remembers that parent, so
    // the choices can be put back where they came from.
    outer->addWidget(new PlainAppBar(QStringLiteral("Principal Dashboard"), true, {m_filters, refresh}, this));
    m_filterStrip = new QFrame(this);
    m_filterStrip->setObjectName(QStringLiteral("dashboardFilterStrip"));
    m_filterStrip->setStyleSheet(QStringLiteral("#dashboardFilterStrip { background: %1; }").arg(KitColors::primary.name()));
    auto *stripRow = new QHBoxLayout(m_filterStrip);
    stripRow->setContentsMargins(8, 0, 8, 8);
    m_filterStrip->hide();
    outer->addWidget(m_filterStrip);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With the bar shown at all times, the column does not change width when sections appear or
    // grow. applyWidth counts on this and takes the bar's width off without asking whether it is
    // visible.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A page column in a wide window: across 1920 px a learner's average or days absent stood some
    // 1,800 px from the name it belongs to.
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->viewport()->setObjectName(QStringLiteral("dashboardViewport"));
    m_scroll->viewport()->setStyleSheet(QStringLiteral("#dashboardViewport { background: #F5F5F5; }"));
    m_column = new QWidget(m_scroll);
    m_column->setObjectName(QStringLiteral("dashboardColumn"));
    m_column->setStyleSheet(QStringLiteral("#dashboardColumn { background: #F5F5F5; }"));
    m_column->setMaximumWidth(KitLayout::maxPageWidth);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);
    m_spinner = new LoadingIndicator(36, m_column);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(buildHeader());
    // Both callbacks start asynchronous work and return at once; the tap handler does not wait for
    // the list it opens.
    m_alerts = new PriorityAlertsSection([this] { fireAndForget(m_ctrl->refreshAlerts(), QStringLiteral("alerts")); },
                                         [this](const QString &c, const QString &k) {
                                             fireAndForget(handleAlertTap(c, k), QStringLiteral("alert drill-down"));
                                         },
                                         m_column);
    column->addWidget(m_alerts);
    column->addWidget(buildKeyMetrics());
    m_scroll->setWidget(m_column);
    outer->addWidget(m_scroll, 1);

    // One handler for the three views that list learners, so the check of the id in openLearner
    // covers them all.
    const auto viewLearner = [this](const QString &id) { openLearner(id); };
    // The year is passed as a function, so the view reads the one selected at that moment. A plain
    // value would stay at the year held when the page was built.
    m_termCompletion = new TermCompletionView([this] { return m_ctrl->selectedYear; }, viewLearner);
    addSection(QStringLiteral("termCompletion"), QStringLiteral("Term Completion Status"), icon("check_circle_outline"), QColor(0x388E3C),
               nullptr, m_termCompletion);
    m_attendance = new AttendanceSectionView(viewLearner);
    addSection(QStringLiteral("attendance"), QStringLiteral("Student Attendance"), icon("people"), QColor(0x1976D2),
               &TimePeriodOptions::dayWeekMonth(), m_attendance);
    WhereaboutsSectionView::Actions whereaboutsActions;
    // setWhereaboutsFilters takes both filters, so each callback passes its own new value together
    // with the other one's present value from the controller. Choosing a grade thus keeps the
    // chosen status.
    whereaboutsActions.setStatus = [this](const QString &status) { setWhereaboutsFilters(status, m_ctrl->selectedWhereaboutsGrade); };
    whereaboutsActions.setGrade = [this](const QString &grade) { setWhereaboutsFilters(m_ctrl->selectedWhereaboutsStatus, grade); };
    whereaboutsActions.clearFilters = [this] { setWhereaboutsFilters(QStringLiteral("all"), QStringLiteral("all")); };
    m_whereabouts = new WhereaboutsSectionView(whereaboutsActions);
    addSection(QStringLiteral("whereabouts"), QStringLiteral("Learner Whereabouts"), icon("location_on"), QColor(0x7B1FA2),
               &TimePeriodOptions::dayWeekMonth(), m_whereabouts);
    m_discipline = new DisciplineTrackingSection([this](const QString &c) {
        fireAndForget(handleDisciplineTap(c), QStringLiteral("discipline drill-down"));
    });
    addComponent(QStringLiteral("discipline"), QStringLiteral("Discipline Tracking"), icon("report"), QColor(0xD32F2F), m_discipline,
                 QStringLiteral("Refresh Discipline Data"));
    m_fees = new FeeCollectionSection([this](const QString &c) { fireAndForget(handleFeeTap(c), QStringLiteral("fee drill-down")); });
    addComponent(QStringLiteral("fees"), QStringLiteral("Fee Collection Status"), icon("account_balance_wallet"), QColor(0x388E3C), m_fees,
                 QStringLiteral("Refresh Fee Data"));
    m_staff = new StaffPerformanceSection();
    addComponent(QStringLiteral("staffPerformance"), QStringLiteral("Staff Performance"), icon("people"), QColor(0x00796B), m_staff,
                 QStringLiteral("Refresh Staff Data"));
    m_communication = new ParentCommunicationSection();
    addComponent(QStringLiteral("communication"), QStringLiteral("Parent Communication"), icon("forum"), QColor(0x303F9F),
                 m_communication, QStringLiteral("Refresh Communication Data"));
    m_academic = new AcademicSectionView(viewLearner, [this](const QString &id) { showInputMarks(id); });
    addSection(QStringLiteral("academic"), QStringLiteral("Academic Performance"), icon("school"), QColor(0xF57C00),
               &TimePeriodOptions::terms(), m_academic);
    m_teacher = new TeacherStatsView();
    addSection(QStringLiteral("teacher"), QStringLiteral("Teacher Statistics"), icon("person"), QColor(0x00796B),
               &TimePeriodOptions::weekMonth(), m_teacher);
    m_engagement = new EngagementView();
    addSection(QStringLiteral("engagement"), QStringLiteral("App Engagement"), icon("smartphone"), QColor(0x303F9F),
               &TimePeriodOptions::monthTerm(), m_engagement);
    // This block has no frame of its own and is not in m_sections. It draws on the academic
    // section, so its retry reloads that one, and sync tells it about loading and failure
    // separately.
    m_subjects = new SubjectPerformanceBlock(m_column, [this] {
        fireAndForget(m_ctrl->loadSection(QStringLiteral("academic")), QStringLiteral("subject performance"));
    });
    column->addWidget(m_subjects);
    // Stays last in the column: the stretch takes up the spare height, and a widget added after it
    // would be pushed to the bottom of a tall window.
    column->addStretch();

    // Connected before the controller starts, so no change is missed. The direct sync gives the
    // page its initial state and places the metric cards, and loading waits until a frame has been
    // drawn.
    connect(m_ctrl, &Notifier::changed, this, &PrincipalDashboard::scheduleSync);
    sync();
    afterFrame(this, [this] { m_ctrl->start(); });
}

// Leaves the line under the title empty; sync fills it with the year and the time of the figures.
QWidget *PrincipalDashboard::buildHeader() {
    using namespace principal_dashboard_detail;
    auto *c = card(m_column, "dashboardHeader");
    auto *row = new QHBoxLayout(c);
    row->addWidget(MaterialIcons::label(icon("dashboard"), 36, QColor(0x1976D2), c));
    auto *texts = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("Real-Time School Dashboard"), c);
    QFont f = title->font();
    f.setBold(true);
    f.setPixelSize(20);
    title->setFont(f);
    texts->addWidget(title);
    m_headerLine = KitText::plainLabel(QString(), c);
    m_headerLine->setObjectName(QStringLiteral("dashboardHeaderLine"));
    m_headerLine->setStyleSheet(QStringLiteral("color: #616161;"));
    m_headerLine->setWordWrap(true);
    texts->addWidget(m_headerLine);
    row->addLayout(texts, 1);
    return c;
}

// Creates the cards but leaves the grid empty, because how many fit in a row depends on the width.
// applyWidth places them when the constructor's sync reaches it.
QWidget *PrincipalDashboard::buildKeyMetrics() {
    using namespace principal_dashboard_detail;
    m_metrics = new QWidget(m_column);
    auto *column = new QVBoxLayout(m_metrics);
    column->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(QStringLiteral("Key Metrics"), m_metrics);
    QFont f = heading->font();
    f.setBold(true);
    f.setPixelSize(18);
    heading->setFont(f);
    column->addWidget(heading);
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.button = LoadFailedOptions::Button::Plain;
    failed.objectName = QStringLiteral("metricsFailed");
    failed.retryName = QStringLiteral("metricsRetry");
    failed.retryAccessibleName = QStringLiteral("Retry the key metrics");
    failed.onRetry = [this] {
        // The figures come from these sections: each that could not be loaded is read again.
        for (const char *key : {"students", "attendance", "academic", "teacher"}) {
            // Sections that are loaded or already loading are left alone. If attendance failed and
            // the other three loaded, Retry sends one request. The four keys together cover every
            // source named for the figures in sync, and a new source there belongs in this list
            // too.
            const QString k = QString::fromLatin1(key);
            if (m_ctrl->sectionState(k).status == LoadStatus::error)
                fireAndForget(m_ctrl->loadSection(k), QStringLiteral("key metrics"));
        }
    };
    m_metricsFailed = new LoadFailedView(QStringLiteral("The key metrics could not be loaded."), failed, m_metrics);
    m_metricsFailed->hide();
    column->addWidget(m_metricsFailed);
    m_metricGrid = new QGridLayout;
    m_metricGrid->setSpacing(12);
    column->addLayout(m_metricGrid);
    struct Metric {
        const char *label;
        const char *icon;
        QColor colour;
    };
    // The order is a contract with sync, which fills the figures by position: 0 learners, 1
    // teachers, 2 attendance, 3 average mark. Reordering the rows alone would put figures under
    // the wrong labels.
    const Metric metrics[] = {{"Total Learners", "people", QColor(0x1976D2)},
                              {"Total Teachers", "school", QColor(0x7B1FA2)},
                              {"Attendance Rate", "check_circle", QColor(0x388E3C)},
                              {"Average Mark", "grade", QColor(0xF57C00)}};
    for (const Metric &m : metrics) {
        auto *c = card(m_metrics, "metricCard");
        auto *v = new QVBoxLayout(c);
        v->addWidget(MaterialIcons::label(icon(m.icon), 30, m.colour, c), 0, Qt::AlignHCenter);
        auto *value = new QLabel(QStringLiteral("0"), c);
        value->setObjectName(QStringLiteral("metricValue"));
        value->setTextFormat(Qt::PlainText); // the reply's value as sent, never as markup
        value->setAlignment(Qt::AlignCenter);
        value->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 700; color: %1;").arg(DashboardParts::ink(m.colour).name()));
        v->addWidget(value);
        auto *label = new QLabel(QString::fromLatin1(m.label), c);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: #616161;"));
        v->addWidget(label);
        // The two lists run in parallel: applyWidth moves the cards about, while sync writes to
        // the values.
        m_metricCards << c;
        m_metricValues << value;
    }
    return m_metrics;
}

// The key ties the parts together: the controller's load, period and state calls take it, and sync
// finds the frame and the selector by it. It must therefore be one the controller knows. Passing
// null for options gives a section without a period choice.
void PrincipalDashboard::addSection(const QString &key, const QString &title, char16_t icon, const QColor &accent,
                                    const QList<TimePeriodOption> *options, QWidget *content) {
    QList<QWidget *> controls;
    if (options) {
        // Starts at the controller's period for this key, so the selector and the first request
        // agree. Later changes go to the controller, and sync sets the selector back from there.
        auto *selector = new SectionTimeSelector(m_ctrl->periodOf(key), *options,
                                                 [this, key](const QString &period) { m_ctrl->onSectionTimePeriodChanged(key, period); });
        selector->setSubject(title);
        m_selectors.insert(key, selector);
        controls << selector;
    }
    auto *frame = new DashboardSection(title, icon, content ? content : principal_dashboard_detail::notice(nullptr),
                                       [this, key] { fireAndForget(m_ctrl->loadSection(key), QStringLiteral("section load")); },
                                       controls, accent, m_column);
    frame->setObjectName(QStringLiteral("dashboardSection"));
    frame->setProperty("sectionKey", key);
    m_sections.insert(key, frame);
    // The cast relies on the constructor having given m_column a QVBoxLayout before the first
    // call. Frames are appended, which is why the subject block and the stretch are added after
    // the last section.
    static_cast<QVBoxLayout *>(m_column->layout())->addWidget(frame);
}

// A component is a section without a period choice that stays hidden until its first load has
// ended. Entering the key in m_components is what makes sync control its visibility.
void PrincipalDashboard::addComponent(const QString &key, const QString &title, char16_t icon, const QColor &accent,
                                      QWidget *content, const QString &refreshTip) {
    addSection(key, title, icon, accent, nullptr, content);
    // The lookup depends on addSection having just stored the frame under this key; for an unknown
    // key value() would give null.
    m_sections.value(key)->refreshButton()->setToolTip(refreshTip);
    m_sections.value(key)->refreshButton()->setAccessibleName(refreshTip);
    m_components << key;
}

// Gathers a burst of changes into one redraw: five signals in the same turn of the event loop
// queue one sync, which reads the final state. As the timer belongs to the page, it does not fire
// once the page is gone.
void PrincipalDashboard::scheduleSync() {
    if (m_syncQueued)
        return;
    m_syncQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before sync runs, so a change signalled during the sync queues another one.
        // Cleared afterwards, that change would be dropped.
        m_syncQueued = false;
        sync();
    });
}

// Asks for the spinner's own hidden flag. isVisible would also be false while the page or its
// window is not on screen.
bool PrincipalDashboard::spinnerShown() const { return !m_spinner->isHidden(); }

// Brings the whole page in line with the controller and can be run any number of times. It keeps
// little state between runs: what each part was last handed, and whether the keyboard is parked on
// the metrics block.
void PrincipalDashboard::sync() {
    const PrincipalDashboardController &c = *m_ctrl;
    // The page's own spinner is for a load with nothing to show yet. As soon as one of the five
    // figure sets holds data, reloads are shown by the section frames alone.
    const bool firstLoad = c.isLoading() && c.studentStats.empty() && c.attendanceStats.empty() && c.academicStats.empty() &&
                           c.teacherStats.empty() && c.engagementStats.empty();
    m_spinner->setVisible(firstLoad);

    const Json &stats = c.stats();
    const auto generated = stats.find("generated_at");
    // A time that is missing and one sent as null both read "Unknown".
    m_headerLine->setText(QStringLiteral("Academic Year: ") + c.selectedYear + QStringLiteral(" | Last Updated: ") +
                          (generated == stats.end() || generated->is_null() ? QStringLiteral("Unknown")
                                                                            : TypeUtil::textForm(*generated)));
    // A figure whose value is absent while a section that may give it could not be loaded is not
    // zero learners or 0%: a dash, and the failure said with Retry. Absent from loaded replies,
    // the figure reads 0 as usual.
    const auto failed = [&c](std::initializer_list<const char *> sources) {
        for (const char *key : sources)
            if (c.sectionState(QString::fromLatin1(key)).status == LoadStatus::error)
                return true;
        return false;
    };
    const QString none = QStringLiteral("—");
    bool anyDash = false;
    // The checks run in order: a value that came wins, even if one of its sources failed; then a
    // failure gives a dash and the message; then loading gives a dash alone. For teachers with no
    // value, "students" loaded and "teacher" failed gives a dash with Retry, while both loaded
    // gives "0". anyDash is set along the way, so it may be read only after all four figures are
    // made.
    const auto figure = [&](const Json *value, const QString &suffix, const QString &absent,
                            std::initializer_list<const char *> sources) {
        if (value && !value->is_null())
            return TypeUtil::textForm(*value) + suffix;
        if (failed(sources)) {
            anyDash = true;
            return none;
        }
        // Not read yet (Retry after a failure, a reload): a dash, not "0 learners" meanwhile.
        for (const char *key : sources)
            if (c.sectionState(QString::fromLatin1(key)).status == LoadStatus::loading)
                return none;
        return absent;
    };
    // Gives a pointer into the map itself, or null when the map is not an object or lacks the key,
    // so nested lookups need no checks of their own. The pointer is good only while that JSON
    // stays unchanged.
    const auto member = [](const Json &map, const char *key) -> const Json * {
        if (!map.is_object())
            return nullptr;
        const auto it = map.find(key);
        return it == map.end() ? nullptr : &*it;
    };
    const Json *attendance = member(stats, "attendance");
    m_metricValues[0]->setText(figure(member(stats, "total_learners"), QString(), QStringLiteral("0"), {"students"}));
    // The teacher count has two sources, so it falls back to 0 only when neither of them has
    // failed or is still loading.
    m_metricValues[1]->setText(figure(member(stats, "total_teachers"), QString(), QStringLiteral("0"), {"students", "teacher"}));
    // A day without a register (the school closed) has no attendance rate: a dash, not 0%.
    m_metricValues[2]->setText(attendance && SectionValues::nobodyOnRegister(*attendance)
                                   ? none
                                   : figure(attendance ? member(*attendance, "overall_rate") : nullptr, QStringLiteral("%"),
                                            QStringLiteral("0%"), {"students", "attendance"}));
    // Marks not yet held (a year or term before its first mark) have no average: a dash, not 0%.
    m_metricValues[3]->setText(SectionValues::noMarksHeld(c.academicStats)
                                   ? none
                                   : figure(member(stats, "average_mark"), QStringLiteral("%"), QStringLiteral("0%"), {"students", "academic"}));
    // Retry pressed from the keyboard goes with the message while the figures are read again:
    // the keyboard waits on the block (it went on to the next section's Refresh, whose Space then
    // reloaded that section), and comes back to Retry when they could not be loaded again.
    const QWidget *focus = QApplication::focusWidget();
    // Has to come before the message is hidden: hiding a widget that holds the focus makes Qt pass
    // it to the next one.
    if (!anyDash && focus && m_metricsFailed->isAncestorOf(focus)) {
        m_metrics->setFocus(Qt::OtherFocusReason);
        m_metricsKeyboardParked = true;
    }
    m_metricsFailed->setVisible(anyDash);
    // Follows a parked keyboard from one sync to the next. After Retry the sections are loading,
    // so the focus stays on the block. If a later sync finds a figure failed again, it returns to
    // Retry; if nothing is loading any more, the parking ends. A focus the user has moved in the
    // meantime is left where it is.
    if (m_metricsKeyboardParked) {
        const QWidget *now = QApplication::focusWidget();
        bool reading = false;
        for (const char *key : {"students", "attendance", "academic", "teacher"})
            reading = reading || c.sectionState(QString::fromLatin1(key)).status == LoadStatus::loading;
        if (now != m_metrics) {
            m_metricsKeyboardParked = false; // taken elsewhere meanwhile
        } else if (anyDash) {
            m_metricsFailed->retryButton()->setFocus(Qt::OtherFocusReason);
            m_metricsKeyboardParked = false;
        } else if (!reading) {
            m_metricsKeyboardParked = false; // the figures came: the keyboard stays on the block
        }
    }

    // A component appears once its first load has ended and stays through later reloads (its
    // frame shows the spinner): hidden meanwhile, the page below it jumped up and back.
    const auto shownOnceDone = [&](const QString &key, const QWidget *component) {
        // On a first load the component is hidden and loading, which gives false; once loaded it
        // gives true; on a reload it is loading but not hidden, so it stays. A section in some
        // other state is not shown.
        const LoadStatus s = c.sectionState(key).status;
        return s == LoadStatus::loaded || s == LoadStatus::error || (s == LoadStatus::loading && !component->isHidden());
    };
    // A part is handed what it shows only when that changed since it was last handed it (told by
    // the sections' revisions): each reply redraws the page, and handing every part its figures
    // again had each copy and compare them, the learners of a large school among them.
    const auto rev = [&c](const char *key) { return c.revision(QString::fromLatin1(key)); };
    // The combined stats are treated as depending on these five sections, so a part fed from them
    // is handed its data again when any one of the five moves on.
    const QList<quint64> merged{rev("students"), rev("attendance"), rev("academic"), rev("teacher"), rev("engagement")};
    // Asking also records the answer, so each part may be asked about once per sync and must be
    // handed its data when the result is true. A second question with the same numbers gives
    // false. With fees last handed at revision 4, another 4 is skipped and a 5 is passed on. A
    // part not yet recorded counts as changed.
    const auto changed = [this](const char *part, const QList<quint64> &now) {
        const QString key = QString::fromLatin1(part);
        const auto it = m_handed.constFind(key);
        if (it != m_handed.cend() && *it == now)
            return false;
        m_handed.insert(key, now);
        return true;
    };
    if (changed("termCompletion", {rev("termCompletion")}))
        m_termCompletion->setData(c.termCompletionStats);
    // Handed over at every sync, outside the revision check: the two filters are plain fields of
    // the controller and take no part in the lists that are compared.
    m_whereabouts->setData(c.whereaboutsSummary, c.whereaboutsLearners, c.selectedWhereaboutsStatus, c.selectedWhereaboutsGrade);
    // The term is an input of its own, so its hash joins the revisions; without it, a new term
    // with unchanged revisions would not reach the view.
    if (changed("academic", merged + QList<quint64>{qHash(c.selectedTerm)}))
        m_academic->setData(c.academicStats, rev("academic"), stats, c.selectedTerm);
    // The status is compared along with the revisions, so the block hears that a load began or
    // failed even when no revision has moved.
    const LoadStatus academicStatus = c.sectionState(QStringLiteral("academic")).status;
    if (changed("subjects", merged + QList<quint64>{quint64(academicStatus)}))
        m_subjects->setStats(stats, academicStatus == LoadStatus::error, academicStatus == LoadStatus::loading);
    if (changed("attendance", {rev("attendance")}))
        m_attendance->setData(c.attendanceStats);
    if (changed("teacher", merged))
        m_teacher->setStats(stats);
    if (changed("engagement", merged))
        m_engagement->setStats(stats);
    if (changed("discipline", {rev("discipline")}))
        m_discipline->setData(c.disciplineStats);
    if (changed("fees", {rev("fees")}))
        m_fees->setData(c.feeStats);
    if (changed("staffPerformance", {rev("staffPerformance")}))
        m_staff->setData(c.staffPerformanceStats);
    if (changed("communication", {rev("communication")}))
        m_communication->setData(c.communicationStats);
    // The alerts have no frame in m_sections, so the loop below does not reach them and their
    // visibility is set here by the same rule.
    m_alerts->setVisible(shownOnceDone(QStringLiteral("priorityAlerts"), m_alerts));
    // Counted from nothing (neither attendance, discipline nor whereabouts came): those groups
    // have no data, whatever an earlier count held.
    m_alerts->setData(c.sectionState(QStringLiteral("priorityAlerts")).status == LoadStatus::error
                          ? PriorityAlerts::withoutSources(PriorityAlerts::compute(Json::object(), Json::object(), nullptr),
                                                           true, true, true)
                          : c.priorityAlerts);
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it) {
        it.value()->setLoadState(c.sectionState(it.key()));
        // Ordinary sections keep their place on the page from the start; only those added through
        // addComponent wait for their first load.
        if (m_components.contains(it.key()))
            it.value()->setVisible(shownOnceDone(it.key(), it.value()));
    }
    for (auto it = m_selectors.begin(); it != m_selectors.end(); ++it)
        it.value()->setCurrentPeriod(c.periodOf(it.key()));
    // A year that is not among the choices gives -1, which leaves the box without a selection. The
    // term and period boxes fall back to their first item instead.
    const int yearIndex = m_year->findData(c.selectedYear);
    m_year->setCurrentIndex(yearIndex);
    m_term->setCurrentIndex(std::max(0, m_term->findData(c.selectedTerm)));
    m_period->setCurrentIndex(std::max(0, m_period->findData(c.selectedPeriod)));
    // Also does the first placing of the metric cards, when the constructor runs sync.
    applyWidth();
}

// Runs on every resize and at the end of every sync, so it is written to do nothing costly when
// the layout already fits. Narrowness is judged by the whole window, the metric grid by the width
// of this page.
void PrincipalDashboard::applyWidth() {
    const int windowWidth = window()->width();
    const bool narrow = KitLayout::isNarrow(windowWidth);
    const bool inStrip = m_filters->parentWidget() == m_filterStrip;
    // The parent is noted before the move, because addWidget gives m_filters a new one and the way
    // back would be lost. Changing the parent hides a widget, so the choices are shown again
    // explicitly.
    if (narrow && !inStrip) {
        m_barSlot = m_filters->parentWidget();
        m_filterStrip->layout()->addWidget(m_filters);
        m_filterStrip->show();
        m_filters->show();
    } else if (!narrow && inStrip && m_barSlot) {
        // Position 0 puts the choices back in front of whatever else that layout holds. The cast
        // needs the bar's layout to be a box layout.
        static_cast<QBoxLayout *>(m_barSlot->layout())->insertWidget(0, m_filters);
        m_filterStrip->hide();
        m_filters->show();
    }
    for (SectionTimeSelector *s : std::as_const(m_selectors))
        s->setNarrow(narrow);
    for (DashboardSection *s : std::as_const(m_sections))
        s->setNarrow(narrow);
    // The page column's margins and the scroll bar take their share of the page's width.
    const int blockWidth = std::min(width() - m_scroll->verticalScrollBar()->sizeHint().width(), KitLayout::maxPageWidth) - 32;
    // The 32 taken off above is the column's left and right margin, 16 each. With a 15 px scroll
    // bar and no limit from maxPageWidth, a page 1000 px wide leaves 953 and gets one row; at 840
    // px it leaves 793 and gets two rows of two.
    const bool oneRow = blockWidth > 800;
    // Skips the rebuild when the arrangement is unchanged. The count makes the first call go
    // through: the grid is still empty then, even if the stored flag happens to match.
    if (oneRow == m_metricsOneRow && m_metricGrid->count() == m_metricCards.size())
        return;
    m_metricsOneRow = oneRow;
    for (QWidget *w : std::as_const(m_metricCards))
        m_metricGrid->removeWidget(w);
    // In two rows, card 2 goes to row 1, column 0 and card 3 to row 1, column 1; in one row, card
    // 3 goes to row 0, column 3.
    for (int i = 0; i < m_metricCards.size(); ++i)
        m_metricGrid->addWidget(m_metricCards[i], oneRow ? 0 : i / 2, oneRow ? i : i % 2);
    // All four columns are set each time, since a grid keeps its old stretch. Columns 2 and 3 left
    // at 1 after a change to two rows would take half the width while empty.
    for (int c = 0; c < 4; ++c)
        m_metricGrid->setColumnStretch(c, oneRow || c < 2 ? 1 : 0);
}

void PrincipalDashboard::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    applyWidth();
}

// F5 is used up here. Other keys go to the base class, which lets them travel on to the parent
// widget.
void PrincipalDashboard::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_F5) {
        fireAndForget(m_ctrl->refreshAllSections(), QStringLiteral("dashboard refresh"));
        return;
    }
    QWidget::keyPressEvent(e);
}

// Shows a loading card, waits for the rows, then opens the list, a failure card or nothing. The
// plan is taken by value so that it lives in the coroutine's own frame; a reference to the
// caller's plan would dangle after the first wait.
QCoro::Task<> PrincipalDashboard::openDrillDown(DrillDownPlan plan) {
    QPointer alive(this);
    auto *loading = new principal_dashboard_detail::LoadingCard(plan.loadingText);
    // The modal may delete the card while the rows are being read, so after the wait the card is
    // reached through this guard alone.
    QPointer<QWidget> loadingGuard(loading);
    KitModal::Options o;
    o.dismissible = false;
    // Escape gives up the wait (a slow read held the window under the card): the list then opens
    // no more.
    o.escapeCloses = true;
    // Not awaited: the fetch has to run while the card is open, and waiting here would hold it
    // back until the card was closed.
    fireAndForget(KitModal::show(loading, o), QStringLiteral("drill-down loading"));
    const auto fetch = plan.fetch;
    // Taken before the request goes out, so that after the wait it can be compared with who is
    // signed in by then.
    const SentFor asked = SentFor::now();
    // Two kinds of emptiness come back: no value means the request got no answer, and an empty
    // list means it was answered with no rows. The first leads to the failure card, the second to
    // the list with its empty message.
    const std::optional<QList<Json>> rows = co_await fetch();
    if (!alive)
        co_return;
    // Both tests are needed: the card may already be deleted, or may still exist although its
    // modal has been closed.
    if (!loadingGuard || !KitModal::openContents().contains(loadingGuard.data()))
        co_return; // given up
    // Closed before the check that follows, so the card goes away in either case.
    KitModal::close(loadingGuard);
    if (!asked.stillHere())
        co_return; // another school (or user) meanwhile: this list is not theirs
    if (!rows) {
        // No answer is not "none": the empty message would say nobody owes, or nothing happened.
        auto *failed = new principal_dashboard_detail::DrillDownFailedCard(plan.title);
        KitModal::Options fo;
        fo.maxWidth = 420;
        // Waits for the user this time, because the answer decides what happens next. An answer
        // without a value converts to false and ends here, as does the page having gone in the
        // meantime.
        const QVariant answer = co_await KitModal::show(failed, fo);
        if (!alive || !answer.toBool())
            co_return;
        // Starts over with the same plan: new loading card, new check of who is asking, new fetch.
        // Moving the plan is fine because nothing after this line reads it.
        co_await openDrillDown(std::move(plan));
        co_return;
    }
    // Left running on its own, so this coroutine ends while the list is still open. The subtitle
    // is made from the number of rows that came.
    fireAndForget(DrillDownModal::open(plan.title, plan.subtitle(rows->size()), *rows, plan.columns, plan.emptyMessage,
                                       plan.headerColor),
                  QStringLiteral("drill-down"));
}

std::optional<QString> PrincipalDashboard::usableLearnerId(const QString &learnerId) {
    // A row sent without its learner's id would ask for no learner (or learner 0): the details
    // page failed with a Retry that could never help, and the missing marks came back as none.
    const QString id = learnerId.trimmed();
    // The trimmed id is both what is checked and what is returned, so callers must use the result
    // and not the text they passed in: " 42 " goes on as "42". When there is no result the user
    // has already been told, and the caller just stops.
    if (!SectionValues::usableLearnerId(id)) {
        SnackbarUtils::showErrorSnackbar(this, QStringLiteral("This learner's record has no valid learner id."));
        return std::nullopt;
    }
    return id;
}

void PrincipalDashboard::showInputMarks(const QString &learnerId) {
    const std::optional<QString> id = usableLearnerId(learnerId);
    if (!id)
        return;
    const std::optional<QString> term = m_ctrl->selectedTerm.isEmpty() ? std::nullopt : std::optional<QString>(m_ctrl->selectedTerm);
    // The dialog can outlast the page, so its callback goes through a guarded pointer instead of a
    // captured this. If the page is still there, the academic section is read again.
    QPointer<PrincipalDashboard> page(this);
    fireAndForget(MissingAssignmentsDialog::showFor(QPointer<QWidget>(this), *id, term, m_ctrl->selectedYear,
                                                    [page] {
                                                        if (page)
                                                            fireAndForget(page->m_ctrl->loadSection(QStringLiteral("academic")),
                                                                          QStringLiteral("academic reload"));
                                                    }),
                  QStringLiteral("missing marks"));
}

// Both fields are set before update and the load, so neither can meet a new status with an old
// grade. The controller's fields are the single record of the filters; the view gets them back in
// sync.
void PrincipalDashboard::setWhereaboutsFilters(const QString &status, const QString &grade) {
    m_ctrl->selectedWhereaboutsStatus = status;
    m_ctrl->selectedWhereaboutsGrade = grade;
    m_ctrl->update();
    fireAndForget(m_ctrl->loadSection(QStringLiteral("whereabouts")), QStringLiteral("whereabouts reload"));
}

// An unusable id opens nothing beyond the message. The term is passed as it stands, including an
// empty one, unlike in showInputMarks.
void PrincipalDashboard::openLearner(const QString &learnerId) {
    if (const std::optional<QString> id = usableLearnerId(learnerId))
        LearnerDetailsPage::open(*id, m_ctrl->selectedYear, m_ctrl->selectedTerm);
}

// Not a coroutine itself: the plan is made at the moment of the tap, and the task returned is the
// one from openDrillDown.
QCoro::Task<> PrincipalDashboard::handleFeeTap(QString category) {
    dashboardDebug(QStringLiteral("Dashboard: fee figure tapped ") + category);
    return openDrillDown(m_ctrl->feePlan(category));
}

QCoro::Task<> PrincipalDashboard::handleDisciplineTap(QString category) {
    dashboardDebug(QStringLiteral("Dashboard: discipline figure tapped ") + category);
    return openDrillDown(m_ctrl->disciplinePlan(category));
}

// An alert may have no list behind it. Then there is no plan, and the finished task lets the
// caller treat both cases alike.
QCoro::Task<> PrincipalDashboard::handleAlertTap(QString category, QString code) {
    std::optional<DrillDownPlan> plan = m_ctrl->alertPlan(category, code);
    if (!plan)
        return principal_dashboard_detail::nothing();
    return openDrillDown(std::move(*plan));
}
