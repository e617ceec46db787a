/*
 * Lays out the landing page of the assessments: four counters, quick actions that depend on the
 * viewer's role, and the first five assessments. The data stays in the AssessmentController; the
 * page keeps widgets and redraws a part when one of the controller's values reports a change.
 * Fetches start after the first frame, from Refresh or Retry and on a change of school, and the
 * page waits for none of them, as their outcome reaches it through those same notifications. Quick
 * actions and recent cards are discarded and built anew at each redraw, so the focused control is
 * noted before and found again by its key afterwards.
 */
#include "views/assessments/assessment_dashboard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/assessments/assessment_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/home/menu_access.h"
#include "core/async.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/after_frame.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/clickable_card.h"
#include "views/assessments/station_kit.h"
#include "views/assessments/learner_list_screen.h"
#include "widgets/style/app_style.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"

namespace assessment_dashboard_detail {
// Constructing this object as the program starts is what registers the page. Each visit gets a new
// page without a parent, so whoever asks for it has to take it over.
const PageRegistry::Add route(QStringLiteral("/assessments"), [](const RouteCtx &) { return new AssessmentDashboard(); });

// Without a ChannelController the role is empty, so the page can still be built.
QString roleId() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->selectedChannel.get().roleId : QString();
}
// The caller doesn't wait for the navigation; the route also serves as the text passed along with
// the task.
void go(const QString &route) { fireAndForget(AppNavigation::toNamed(route), route); }
} // namespace assessment_dashboard_detail

// roleId may list several roles ("3,2"): each of them counts.
bool AssessmentDashboard::isAdmin() { return AssessmentUi::isAdmin(); }
bool AssessmentDashboard::isTeacher() { return HomeTabs::rolesOf(assessment_dashboard_detail::roleId()).contains(QStringLiteral("2")); }

// The containers are created before the first render calls, which write into them: renderCounters
// indexes the four labels, and the other two fill layouts made here.
AssessmentDashboard::AssessmentDashboard(QWidget *parent) : QWidget(parent) {
    namespace ui = AssessmentUi;
    setObjectName(QStringLiteral("assessmentDashboard"));
    m_controller = &AssessmentController::ensure();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *refresh = new QToolButton();
    refresh->setObjectName(QStringLiteral("assessmentDashboardRefresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setIcon(MaterialIcons::icon(ui::Icon::refresh, Qt::white, 24));
    refresh->setAutoRaise(true);
    // The fetch may outlast the page, so the page goes along as a QPointer, which turns null once
    // the page is destroyed.
    connect(refresh, &QToolButton::clicked, this,
            [this] { fireAndForget(m_controller->fetchAssessments(QPointer<QObject>(this)), QStringLiteral("assessments refresh")); });
    outer->addWidget(new PlainAppBar(QStringLiteral("Assessment Management"), true, {refresh}, this));

    // A page column in a wide window: across 1920 px the quick actions grew to tiles 460 px high
    // and a recent assessment's badge stood far from its title.
    QVBoxLayout *column = nullptr;
    // Hands back the scroll area and sets `column` to the layout that the three parts below are
    // added to.
    QScrollArea *scroll = StationKit::scrollBody(&column, 16, 16, this);

    // Counters.
    auto *counterScroll = new QScrollArea();
    // The strip scrolls sideways on its own: four cards of at least 150 px and three gaps of 12
    // need 636 px, and a narrower page would otherwise be forced to that width. The height is
    // fixed because the vertical bar is off.
    counterScroll->setWidgetResizable(true);
    counterScroll->setFrameShape(QFrame::NoFrame);
    counterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    counterScroll->setFixedHeight(128);
    m_counterRow = new QWidget();
    auto *counters = new QHBoxLayout(m_counterRow);
    counters->setContentsMargins(0, 0, 0, 0);
    counters->setSpacing(12);
    // The order counts: renderCounters fills the labels by position, so a counter added or moved
    // here needs the same change in its values and its loop bound.
    struct Counter {
        const char *label;
        char16_t icon;
        QColor color;
    } const defs[] = {{"Total Assessments", ui::Icon::assignment, ui::kBlue},
                      {"Draft", ui::Icon::drafts, ui::kGrey},
                      {"Published", ui::Icon::publish, ui::kAmber},
                      {"Completed", ui::Icon::checkCircle, ui::kGreen}};
    for (const Counter &c : defs) {
        auto *card = new QWidget();
        card->setObjectName(QStringLiteral("assessmentCounter"));
        // Has a plain widget paint the background and border of its style sheet. The selector by
        // object name keeps that border to the card; without it the labels inside would get one
        // too.
        card->setAttribute(Qt::WA_StyledBackground, true);
        card->setStyleSheet(QStringLiteral("#assessmentCounter { background: white; border: 1px solid %1; border-radius: 12px; }")
                                .arg(ui::hex(c.color)));
        card->setMinimumWidth(150);
        auto *v = new QVBoxLayout(card);
        v->addWidget(ui::iconLabel(c.icon, c.color, 26));
        // The colour is the counter's border and icon; its figure takes a shade of it that reads on
        // the white card (the draft grey the kit's darker grey).
        const QColor ink = c.color == ui::kGrey ? KitColors::mutedText : KitColors::darkenedToRead(c.color, Qt::white);
        auto *value = ui::label(QStringLiteral("0"), QStringLiteral("font-size: 26px; font-weight: bold; color: %1;").arg(ui::hex(ink)));
        value->setObjectName(QStringLiteral("assessmentCounterValue"));
        // Kept on the label so that renderCounters can say the figure with its caption without a
        // second list of names.
        value->setProperty("figure", QString::fromLatin1(c.label));
        v->addWidget(value);
        auto *name = ui::label(QString::fromLatin1(c.label), QStringLiteral("color: #616161;"));
        name->setObjectName(QStringLiteral("assessmentCounterLabel"));
        v->addWidget(name);
        m_counterValues << value;
        counters->addWidget(card);
    }
    counters->addStretch(1);
    counterScroll->setWidget(m_counterRow);
    column->addWidget(counterScroll);

    // Quick actions.
    column->addWidget(ui::label(QStringLiteral("Quick Actions"), QStringLiteral("font-size: 18px; font-weight: bold;")));
    m_grid = new QWidget();
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(16);
    column->addWidget(m_grid);
    renderQuickActions();

    // Recent assessments.
    m_recent = new QWidget();
    m_recentLayout = new QVBoxLayout(m_recent);
    m_recentLayout->setContentsMargins(0, 0, 0, 0);
    m_recentLayout->setSpacing(10);
    column->addWidget(m_recent);
    column->addStretch(1);
    outer->addWidget(scroll, 1);

    // Counters and recent cards both come from this list, so both follow it. With the page as
    // context, the connection ends when the page is destroyed.
    connect(&m_controller->assessments, &Notifier::changed, this, [this] {
        renderCounters();
        renderRecent();
    });
    // Only the recent part has a loading state; the counters keep their last figures meanwhile.
    connect(&m_controller->isLoading, &Notifier::changed, this, [this] { renderRecent(); });
    // Both parts tell "could not be loaded" from "none", so a change of this flag alone must
    // redraw both.
    connect(&m_controller->assessmentsFailed, &Notifier::changed, this, [this] {
        renderCounters();
        renderRecent();
    });
    connect(&m_controller->cloudAccounts, &Notifier::changed, this, [this] { renderQuickActions(); });
    // Shows at once what the controller already holds, since no change may be reported before the
    // first fetch.
    renderCounters();
    renderRecent();

    // The page may be closed before the frame is done, so the callback checks the pointer before
    // it touches any member.
    QPointer<AssessmentDashboard> self(this);
    afterFrame(this, [self] {
        if (!self)
            return;
        fireAndForget(self->m_controller->fetchAssessments(QPointer<QObject>(self.data())), QStringLiteral("assessments load"));
        fireAndForget(self->m_controller->checkCloudAccounts(), QStringLiteral("cloud accounts"));
    });
    // Another school chosen meanwhile: its assessments and drives (the page said "No assessments
    // yet" there until Refresh, and Cloud Storage read "Setup cloud").
    AssessmentUi::followSchool(this, QStringLiteral("/assessments"), [this] {
        fireAndForget(m_controller->fetchAssessments(QPointer<QObject>(this)), QStringLiteral("assessments load"));
        fireAndForget(m_controller->checkCloudAccounts(), QStringLiteral("cloud accounts"));
    });
}

void AssessmentDashboard::renderCounters() {
    const QList<Assessment> &list = m_controller->assessments.get();
    // The status must match exactly, in lower case. An assessment with any other status counts
    // only in the total, so the three figures need not add up to it: of five with two drafts, one
    // published and one completed, the fifth shows only in "Total Assessments".
    auto count = [&](const char *status) {
        return int(std::count_if(list.begin(), list.end(), [&](const Assessment &a) { return a.status == QLatin1String(status); }));
    };
    const int values[] = {int(list.size()), count("draft"), count("published"), count("completed")};
    // A list that could not be loaded counts nothing: its figures are unknown, not 0.
    const bool unknown = list.isEmpty() && m_controller->assessmentsFailed.get();
    // Each figure is said with its caption, as the learner list's figures are ("Draft: 2").
    for (int i = 0; i < 4; ++i) {
        QLabel *value = m_counterValues[i];
        value->setText(unknown ? QStringLiteral("—") : QString::number(values[i]));
        // Set along with the text, or a screen reader would go on saying the earlier figure.
        value->setAccessibleName(value->property("figure").toString() + QStringLiteral(": ") + value->text());
    }
}

// The way to redraw the quick actions: the build destroys the card the keyboard may be on, so its
// key is noted before and the new card with that key gets the focus after. Calling
// buildQuickActions alone would lose the focus.
void AssessmentDashboard::renderQuickActions() {
    m_keyboard.note();
    buildQuickActions();
    m_keyboard.restore();
}

void AssessmentDashboard::buildQuickActions() {
    namespace ui = AssessmentUi;
    // The list is emptied right after, as layoutQuickActions and the accessors below go through it
    // and must not meet discarded cards.
    for (QWidget *w : m_actions)
        AssessmentUi::discard(w);
    m_actions.clear();
    // Both pointed into a card just discarded. They stay null when no cloud card is built, as for
    // a viewer who isn't an admin.
    m_cloudSubtitle = nullptr;
    m_cloudCard = nullptr;
    // One connected drive of either kind is enough for "Manage cloud" and the green card.
    const bool cloud = m_controller->hasGoogleDrive() || m_controller->hasOneDrive();
    struct Action {
        QString title, subtitle, route;
        char16_t icon;
        QColor color;
        bool shown;
    } const actions[] = {
        {QStringLiteral("View All"), QStringLiteral("Browse assessments"), QStringLiteral("/assessments/list"), ui::Icon::list, ui::kBlue, true},
        {QStringLiteral("Create New"), QStringLiteral("Start assessment"), QStringLiteral("/assessments/create"), ui::Icon::add, ui::kGreen, true},
        {QStringLiteral("QR Scanner"), QStringLiteral("Quick marking"), QStringLiteral("/assessments/qr-scan"), ui::Icon::qrScanner,
         ui::kAmber, isTeacher() || isAdmin()},
        {QStringLiteral("Cloud Storage"), cloud ? QStringLiteral("Manage cloud") : QStringLiteral("Setup cloud"),
         QStringLiteral("/assessments/cloud-setup"), ui::Icon::cloud, cloud ? ui::kGreen : ui::kGrey, isAdmin()},
    };
    for (const Action &a : actions) {
        // A hidden action gets no card at all, so the grid closes up without a gap: someone who is
        // neither teacher nor admin sees two cards, a teacher three and an admin four.
        if (!a.shown)
            continue;
        // A copy of its own for the press: `a` refers to an array that is gone when this method
        // returns.
        const QString route = a.route;
        auto *card = new ClickableCard([this, route] {
            // The keeper is told which widget has the keyboard before the route opens, while the
            // focus is still on this page.
            m_keyboard.opening(window()->focusWidget());
            assessment_dashboard_detail::go(route);
        });
        card->setObjectName(QStringLiteral("assessmentQuickAction"));
        // The route differs for each card and is the same after every rebuild, which lets the
        // keyboard find its card again even when the cloud subtitle has changed.
        card->setProperty(KeyboardKeeper::kKey, route);
        card->setAccessibleName(a.title);
        // Each arg fills all places of the lowest marker left, so the border and both gradient
        // stops share one red, green and blue and differ only in their alpha of 60, 40 and 10.
        card->setStyleSheet(QStringLiteral("#assessmentQuickAction { border-radius: 16px; border: 1px solid rgba(%1,%2,%3,60);"
                                           " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 rgba(%1,%2,%3,40),"
                                           " stop:1 rgba(%1,%2,%3,10)); }"
                                           // The card the keyboard is on is marked, as on the list.
                                           " #assessmentQuickAction:focus { border: 2px solid #3279B6; }")
                                .arg(a.color.red())
                                .arg(a.color.green())
                                .arg(a.color.blue()));
        auto *v = new QVBoxLayout(card);
        v->setAlignment(Qt::AlignCenter);
        v->addWidget(ui::iconBadge(a.icon, a.color, 50, 52, true), 0, Qt::AlignHCenter);
        auto *title = ui::label(a.title, QStringLiteral("font-weight: bold; font-size: 15px;"));
        title->setAlignment(Qt::AlignCenter);
        v->addWidget(title);
        auto *sub = ui::label(a.subtitle, QStringLiteral("color: %1; font-size: 12px;").arg(KitColors::mutedText.name()));
        sub->setAlignment(Qt::AlignCenter);
        v->addWidget(sub);
        // Recognised by the end of its route; a renamed route would leave cloudSubtitle() empty.
        if (a.route.endsWith(QLatin1String("cloud-setup"))) {
            m_cloudSubtitle = sub;
            m_cloudCard = card;
        }
        m_actions << card;
    }
    layoutQuickActions();
}

// Places the existing cards for the present width without building any, so it can run at each
// resize and leaves the focus alone. Until the grid has a width, the page's width less 32 stands
// in.
void AssessmentDashboard::layoutQuickActions() {
    const int width = m_grid->width() > 0 ? m_grid->width() : this->width() - 32;
    m_columns = columnsFor(width);
    // All cards leave the layout first, because another column count moves them to other cells;
    // removeWidget doesn't delete them.
    for (QWidget *w : m_actions)
        m_gridLayout->removeWidget(w);
    for (int i = 0; i < m_actions.size(); ++i) {
        // Filled row by row: in two columns the card at index 3 goes to row 1, column 1.
        m_gridLayout->addWidget(m_actions[i], i / m_columns, i % m_columns);
        // The 16 is the grid's spacing and must change with it. At 640 px and four columns a cell
        // is (640 - 48) / 4 = 148 wide and 134 high; below 110 px wide the height stays at 100, so
        // that icon and texts keep their room.
        const int cell = (width - 16 * (m_columns - 1)) / m_columns;
        m_actions[i]->setFixedHeight(std::max(100, int(cell / 1.1)));
    }
    // Columns beyond the present count are set back to 0; after a change from four to two, the
    // empty ones would otherwise still take their share of the width.
    for (int c = 0; c < 4; ++c)
        m_gridLayout->setColumnStretch(c, c < m_columns ? 1 : 0);
}

void AssessmentDashboard::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    layoutQuickActions();
}

// Wraps the build as renderQuickActions does; here the key is the assessment's id.
void AssessmentDashboard::renderRecent() {
    m_keyboard.note();
    buildRecent();
    m_keyboard.restore();
}

// Draws one of four states, and their order decides: loading goes before everything, a failure
// shows only when there is no list to show, then comes the empty page, then the cards. After a
// failed refresh with assessments still held, the cards therefore stay.
void AssessmentDashboard::buildRecent() {
    namespace ui = AssessmentUi;
    // Everything drawn here hangs under this one widget, so dropping it clears whichever state was
    // shown before.
    AssessmentUi::discard(m_recentContent);
    m_recentContent = new QWidget();
    m_recentLayout->addWidget(m_recentContent);
    auto *content = new QVBoxLayout(m_recentContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);
    if (m_controller->isLoading.get()) {
        content->addWidget(StationKit::loadingIndicator(QStringLiteral("assessmentRecentLoading")), 0, Qt::AlignCenter);
        return;
    }
    // The first five in the controller's order, or as many as there are when there are fewer.
    const QList<Assessment> recent = m_controller->assessments.get().mid(0, 5);
    auto *header = new QHBoxLayout();
    header->addWidget(ui::label(QStringLiteral("Recent Assessments"), QStringLiteral("font-size: 18px; font-weight: bold;")), 1);
    if (recent.isEmpty() && m_controller->assessmentsFailed.get()) {
        content->addLayout(header);
        LoadFailedOptions o;
        o.objectName = QStringLiteral("assessmentRecentLoadFailed");
        o.messageName = QStringLiteral("assessmentRecentEmpty");
        o.retryAccessibleName = QStringLiteral("Retry loading assessments");
        // The retry holds weak pointers rather than `this`, so it does nothing once the controller
        // is gone and doesn't keep a closed page's address.
        QPointer<AssessmentController> controller(m_controller);
        QPointer<QObject> page(this);
        o.onRetry = [controller, page] {
            if (controller)
                fireAndForget(controller->fetchAssessments(page), QStringLiteral("assessments retry"));
        };
        content->addWidget(new LoadFailedView(QStringLiteral("Assessments could not be loaded"), o));
        return;
    }
    if (recent.isEmpty()) {
        content->addLayout(header);
        auto *empty = new QWidget();
        auto *v = new QVBoxLayout(empty);
        v->setAlignment(Qt::AlignCenter);
        v->addWidget(ui::iconLabel(ui::Icon::assignment, ui::kGrey, 72), 0, Qt::AlignHCenter);
        auto *text = ui::label(QStringLiteral("No assessments yet"), QStringLiteral("color: %1; font-size: 15px;").arg(KitColors::mutedText.name()));
        text->setObjectName(QStringLiteral("assessmentRecentEmpty"));
        v->addWidget(text, 0, Qt::AlignHCenter);
        auto *create = new QPushButton(MaterialIcons::icon(ui::Icon::add, Qt::white, 18), QStringLiteral("Create Your First Assessment"));
        create->setObjectName(QStringLiteral("assessmentCreateFirst"));
        create->setAccessibleName(QStringLiteral("Create Your First Assessment"));
        create->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 8px 16px; }")
                                  .arg(ui::hex(ui::fillUnderWhite(ui::kGreen))));
        connect(create, &QPushButton::clicked, this, [] { assessment_dashboard_detail::go(QStringLiteral("/assessments/create")); });
        v->addWidget(create, 0, Qt::AlignHCenter);
        content->addWidget(empty);
        return;
    }
    auto *all = new QPushButton(QStringLiteral("View All →"));
    all->setObjectName(QStringLiteral("assessmentViewAll"));
    all->setAccessibleName(QStringLiteral("View all assessments")); // the quick actions have a "View All" too
    all->setFlat(true);
    all->setStyleSheet(QStringLiteral("color: #23557F; font-weight: bold;")); // the blue darkened to read on the grey
    connect(all, &QPushButton::clicked, this, [] { assessment_dashboard_detail::go(QStringLiteral("/assessments/list")); });
    header->addWidget(all);
    content->addLayout(header);
    for (int i = 0; i < recent.size(); ++i) {
        const Assessment &a = recent[i];
        const ui::StatusStyle style = ui::assessmentStatus(a.status, ui::Page::Dashboard);
        // The card remembers its position, not its assessment. That holds because these are the
        // first entries of the full list, so index i means the same in both, and each change of
        // the list builds the cards anew.
        auto *card = new ClickableCard([this, i] { openRecent(i); });
        card->setObjectName(QStringLiteral("assessmentRecentCard"));
        // With the id as key the keyboard follows the assessment even when a reload moves it to
        // another place; one without an id can only be known by its position.
        card->setProperty(KeyboardKeeper::kKey, a.id ? QVariant(*a.id) : QVariant(i));
        card->setAccessibleName(a.title);
        // Two classes' copies of one paper share a title: the card is told by its class, status and
        // progress too, which it shows only as text beside the title and as a chip.
        card->setAccessibleDescription(ui::cardDescription(a));
        card->setStyleSheet(QStringLiteral("#assessmentRecentCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"
                                           " #assessmentRecentCard:focus { border: 2px solid #3279B6; }"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 12, 12, 12);
        row->addWidget(ui::iconBadge(style.icon, style.color, 51, 44, false), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(4);
        auto *title = ui::label(a.title, QStringLiteral("font-weight: bold; font-size: 15px;"));
        title->setObjectName(QStringLiteral("assessmentRecentTitle"));
        // A long title or class name wraps: unwrapped, it widened the card past a small window.
        title->setWordWrap(true);
        texts->addWidget(title);
        auto *sub = ui::label(a.subjectName + QStringLiteral(" • ") + a.klasName, QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
        sub->setWordWrap(true);
        texts->addWidget(sub);
        // A percentage here, while the bar takes a fraction: 40 is passed on as 0.4. The colour is
        // chosen from the percentage.
        const double pct = ui::progressPercent(a);
        texts->addWidget(ui::progressBar(pct / 100.0, ui::progressColor(pct), QColor(0xEE, 0xEE, 0xEE), 6));
        auto *progress = ui::label(ui::progressText(a), QStringLiteral("color: #616161; font-size: 12px;"));
        progress->setObjectName(QStringLiteral("assessmentRecentProgress"));
        texts->addWidget(progress);
        row->addLayout(texts, 1);
        auto *chip = ui::chip(a.status.toUpper(), style.color);
        chip->setObjectName(QStringLiteral("assessmentRecentChip"));
        row->addWidget(chip, 0, Qt::AlignTop);
        content->addWidget(card);
    }
}

// Called with a card's position. The list is held in a local copy, so the entry passed on stays in
// place until this returns, even if opening the screen changes the controller's list; an index
// outside it does nothing.
void AssessmentDashboard::openRecent(int index) {
    const QList<Assessment> list = m_controller->assessments.get();
    if (index < 0 || index >= list.size())
        return;
    m_keyboard.opening(window()->focusWidget());
    LearnerListScreen::open(list[index], this);
}

// Reads the accessible names, which hold caption and figure together: "Draft: 2", or "Draft: —"
// when the list could not be loaded.
QStringList AssessmentDashboard::counterTexts() const {
    QStringList out;
    for (const QLabel *value : m_counterValues)
        out << value->accessibleName();
    return out;
}

// Lists only the cards built for this viewer's role, in the order shown.
QStringList AssessmentDashboard::quickActionTitles() const {
    QStringList out;
    for (QWidget *w : m_actions)
        out << w->accessibleName();
    return out;
}

QString AssessmentDashboard::cloudSubtitle() const { return m_cloudSubtitle ? m_cloudSubtitle->text() : QString(); }

QStringList AssessmentDashboard::recentTexts() const {
    QStringList out;
    for (auto *card : m_recent->findChildren<QWidget *>(QStringLiteral("assessmentRecentCard"))) {
        // The three labels are looked up by name and used without a check, so every recent card
        // must have a title, a progress line and a chip under exactly these object names.
        out << card->findChild<QLabel *>(QStringLiteral("assessmentRecentTitle"))->text() + QStringLiteral(" | ") +
                   card->findChild<QLabel *>(QStringLiteral("assessmentRecentProgress"))->text() + QStringLiteral(" | ") +
                   card->findChild<QLabel *>(QStringLiteral("assessmentRecentChip"))->text();
    }
    return out;
}

bool AssessmentDashboard::recentLoading() const {
    // The loading state is known only by its indicator being there, so the name must stay the one
    // buildRecent passes on.
    return m_recent->findChild<QWidget *>(QStringLiteral("assessmentRecentLoading")) != nullptr;
}

bool AssessmentDashboard::pressQuickAction(const QString &title) {
    for (QWidget *w : m_actions)
        if (w->accessibleName() == title) {
            // The cast holds because buildQuickActions puts nothing but ClickableCards into
            // m_actions. The method returns right after the press, so the loop doesn't go on over
            // a list the press may have changed.
            static_cast<ClickableCard *>(w)->press();
            return true;
        }
    return false;
}

bool AssessmentDashboard::pressRecent(int index) {
    return ClickableCard::pressAmong(m_recent, QStringLiteral("assessmentRecentCard"), index);
}
