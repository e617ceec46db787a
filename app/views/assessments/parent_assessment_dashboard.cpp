#include "views/assessments/parent_assessment_dashboard.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controllers/assessments/assessment_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/home/parent_child_options.h"
#include "controllers/identity/parents_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "models/assessments/assessment_json.h"
#include "routes/page_registry.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/clickable_card.h"
#include "views/assessments/parent_assessment_view.h"
#include "views/assessments/station_kit.h"
#include "widgets/style/app_style.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/static/load_failed_view.h"

namespace parent_assessment_dashboard_detail {
const PageRegistry::Add route(QStringLiteral("/assessments/parent"), [](const RouteCtx &) { return new ParentAssessmentDashboard(); });

// The signed-in parent's own children: those of the parent's record (the one the Parents Panel
// shows), by name and learner id.
QList<LearnersModal> ownChildren() {
    auto *parents = Di::tryFind<ParentsController>();
    if (!parents)
        return {};
    const ParentsDetailsModel record = parents->parentRecord.get();
    QList<LearnersModal> out;
    for (int i = 0; i < ParentChildOptions::childCount(record); ++i) {
        const ParentChild c = ParentChildOptions::childAt(record, i);
        LearnersModal l;
        l.id = c.learnerId;
        l.fullName = c.name;
        l.toelatingsnommer = c.admissionNumber;
        out << l;
    }
    return out;
}

// Whether the school is entered in the parent role.
bool asParent() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels && channels->selectedChannel.get().roleId.split(QLatin1Char(',')).contains(QStringLiteral("3"));
}

// A parent's children are those of the parent's record (the learners a search left in the channel
// controller are the school's, not the parent's); in any other role, the learners the channel
// controller holds.
QList<LearnersModal> children() {
    if (asParent())
        return ownChildren();
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->channelLearners.get() : QList<LearnersModal>{};
}
// A learner's "ID" as a whole number: 0 when it has none, none when unreadable.
std::optional<int> learnerId(const LearnersModal &l) {
    if (l.id.isNull())
        return 0;
    return AssessmentJson::wholeValue(Json(l.id));
}
} // namespace parent_assessment_dashboard_detail

ParentAssessmentDashboard::ParentAssessmentDashboard(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("parentAssessmentDashboard"));
    AssessmentController::ensure();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PlainAppBar(QStringLiteral("Assessment Results"), true, {}, this));
    m_host = new QVBoxLayout();
    m_host->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_host, 1);
    // The children may come after the page opened (the parent's record is read once the home
    // page is shown): they fill it in as if they had been there.
    if (auto *channels = Di::tryFind<ChannelController>())
        connect(&channels->channelLearners, &Notifier::changed, this, &ParentAssessmentDashboard::childrenChanged);
    auto *parents = Di::tryFind<ParentsController>();
    if (parents) {
        connect(&parents->parentRecord, &Notifier::changed, this, &ParentAssessmentDashboard::childrenChanged);
        connect(&parents->recordUnread, &Notifier::changed, this, &ParentAssessmentDashboard::render);
    }
    loadChildren();
    render();
    readRecordIfMissing();
    // Another school chosen: the child chosen was the last school's, and so were the results shown
    // (cleared with it, never read again). The new school's children are offered, read if needed.
    ChannelController::onSchoolChanged(this, [this] {
        m_chosen = false;
        m_selected.reset();
        loadChildren();
        render();
        readRecordIfMissing();
    });
}

// Opened (or the school changed) before the parent's record was read: read it now.
void ParentAssessmentDashboard::readRecordIfMissing() {
    if (Di::tryFind<ParentsController>() && parent_assessment_dashboard_detail::asParent() &&
        parent_assessment_dashboard_detail::ownChildren().isEmpty())
        fireAndForget(readRecord(), QStringLiteral("Parent record"));
}

// While the record is read the page shows a spinner, not "No learners found".
QCoro::Task<> ParentAssessmentDashboard::readRecord() {
    QPointer<ParentAssessmentDashboard> alive(this);
    auto *parents = Di::tryFind<ParentsController>();
    if (!parents)
        co_return;
    const quint64 asked = ++m_recordAsked;
    m_readingRecord = true;
    render();
    co_await parents->fetchParentDetailsWithoutRedirect();
    if (!alive || asked != m_recordAsked)
        co_return; // a newer read (another school's record) is still out: its spinner stays
    m_readingRecord = false;
    render();
}

void ParentAssessmentDashboard::childrenChanged() {
    if (!m_chosen)
        loadChildren();
    render();
}

void ParentAssessmentDashboard::loadChildren() {
    const QList<LearnersModal> kids = parent_assessment_dashboard_detail::children();
    if (kids.size() != 1)
        return;
    m_selected = parent_assessment_dashboard_detail::learnerId(kids.first());
    m_chosen = m_selected.has_value();
}

QString ParentAssessmentDashboard::childName(const QString &fullName, const QString &name, const QString &surname) {
    if (!fullName.isNull())
        return fullName;
    return (name + QLatin1Char(' ') + surname).trimmed();
}

// The cards are built again when the children or the width change, and a card chosen makes way
// for the child's results: the keyboard on a card went with it (Tab began again at the page's top).
// It goes to the same child's new card, or to the results, which scroll from the keyboard.
void ParentAssessmentDashboard::render() {
    m_keyboard.note();
    renderContent();
    m_keyboard.restore({{QStringLiteral("parentChildCard"), QStringLiteral("parentAssessmentScroll")}});
}

void ParentAssessmentDashboard::renderContent() {
    namespace ui = AssessmentUi;
    namespace d = parent_assessment_dashboard_detail;
    const QList<LearnersModal> kids = d::children();
    if (m_chosen && m_selected && !kids.isEmpty()) {
        if (m_results && static_cast<ParentAssessmentView *>(m_results)->learnerId() == *m_selected)
            return;
        AssessmentUi::discard(m_content);
        m_content = nullptr;
        AssessmentUi::discard(m_results);
        m_results = new ParentAssessmentView(*m_selected, false);
        m_host->addWidget(m_results, 1);
        return;
    }
    AssessmentUi::discard(m_results);
    m_results = nullptr;
    AssessmentUi::discard(m_content);
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A page column in a wide window, as the child's results have: across 1920 px two children's
    // cards filled the left of the window and left its right empty.
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_content = scroll;
    auto *body = new QWidget();
    body->setMaximumWidth(KitLayout::maxPageWidth);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    scroll->setWidget(body);
    m_host->addWidget(scroll, 1);
    auto *parents = Di::tryFind<ParentsController>();
    if (kids.isEmpty() && d::asParent() && parents && parents->recordUnread.get()) {
        // A record that could not be read is not a parent without children.
        LoadFailedOptions failed;
        failed.objectName = QStringLiteral("parentRecordLoadFailed");
        failed.retryName = QStringLiteral("parentRecordRetry");
        failed.retryAccessibleName = QStringLiteral("Retry loading your children");
        failed.icon = true;
        QPointer<ParentAssessmentDashboard> self(this);
        failed.onRetry = [self] {
            if (self)
                fireAndForget(self->readRecord(), QStringLiteral("Parent record"));
        };
        column->addStretch(1);
        column->addWidget(new LoadFailedView(QStringLiteral("Your children could not be loaded."), failed, body));
        column->addStretch(1);
        return;
    }
    if (kids.isEmpty() && m_readingRecord) {
        auto *spin = StationKit::spinner(36, ui::kBlue, body);
        spin->setObjectName(QStringLiteral("parentRecordLoading"));
        spin->setAccessibleName(QStringLiteral("Loading your children"));
        column->addStretch(1);
        column->addWidget(spin, 0, Qt::AlignCenter);
        column->addStretch(1);
        return;
    }
    if (kids.isEmpty()) {
        column->addStretch(1);
        column->addWidget(ui::iconLabel(ui::Icon::person, ui::kGrey, 72), 0, Qt::AlignHCenter);
        auto *empty = ui::label(QStringLiteral("No learners found"), QStringLiteral("color: %1; font-size: 16px;").arg(KitColors::mutedText.name()));
        empty->setObjectName(QStringLiteral("parentDashboardEmpty"));
        column->addWidget(empty, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }
    auto *heading = ui::label(QStringLiteral("Select a child to view their assessment results"),
                              QStringLiteral("font-size: 18px; font-weight: bold;"));
    heading->setObjectName(QStringLiteral("parentDashboardHeading"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    const int n = int(kids.size());
    auto *count = ui::label(QStringLiteral("You have ") + QString::number(n) + QStringLiteral(" child") +
                                (n >= 2 ? QStringLiteral("ren") : QString()) + QStringLiteral(" registered"),
                            QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
    count->setObjectName(QStringLiteral("parentDashboardCount"));
    column->addWidget(count);
    auto *gridHost = new QWidget();
    auto *grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    m_columns = columnsFor(std::min(width(), KitLayout::maxPageWidth) - 32);
    for (int c = 0; c < m_columns; ++c) // a row not full keeps its cards one column wide
        grid->setColumnStretch(c, 1);
    for (int i = 0; i < n; ++i) {
        const LearnersModal &l = kids[i];
        auto *card = new ClickableCard([this, i] { choose(i); });
        card->setObjectName(QStringLiteral("parentChildCard"));
        const QString name = childName(l.fullName, l.name, l.surname);
        const std::optional<int> id = d::learnerId(l);
        card->setProperty(KeyboardKeeper::kKey, id && *id ? QVariant(*id) : QVariant(name));
        card->setAccessibleName(name);
        card->setStyleSheet(QStringLiteral("#parentChildCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"
                                           " #parentChildCard:focus { border: 2px solid #3279B6; }"));
        card->setMinimumHeight(150);
        auto *v = new QVBoxLayout(card);
        v->setAlignment(Qt::AlignCenter);
        v->addWidget(ui::iconBadge(ui::Icon::person, ui::kBlue, 26, 52, true), 0, Qt::AlignHCenter);
        auto *nameLabel = ui::label(name, QStringLiteral("font-weight: bold;"));
        nameLabel->setObjectName(QStringLiteral("parentChildName"));
        nameLabel->setAlignment(Qt::AlignCenter);
        nameLabel->setWordWrap(true);
        nameLabel->setMaximumHeight(nameLabel->fontMetrics().lineSpacing() * 2 + 2);
        v->addWidget(nameLabel);
        if (!l.regKlas.isEmpty())
            v->addWidget(ui::label(l.regKlas, QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name())), 0, Qt::AlignHCenter);
        v->addWidget(ui::label(QStringLiteral("View Results"), QStringLiteral("color: #3279B6; font-size: 11px;")), 0, Qt::AlignHCenter);
        grid->addWidget(card, i / m_columns, i % m_columns);
    }
    column->addWidget(gridHost);
    column->addStretch(1);
}

void ParentAssessmentDashboard::choose(int index) {
    const QList<LearnersModal> kids = parent_assessment_dashboard_detail::children();
    if (index < 0 || index >= kids.size())
        return;
    m_selected = parent_assessment_dashboard_detail::learnerId(kids[index]);
    m_chosen = m_selected.has_value();
    QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection); // the card pressed is rebuilt
}

void ParentAssessmentDashboard::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (!m_results && columnsFor(std::min(width(), KitLayout::maxPageWidth) - 32) != m_columns)
        render();
}

QStringList ParentAssessmentDashboard::childNames() const {
    QStringList out;
    if (m_content)
        for (auto *l : m_content->findChildren<QLabel *>(QStringLiteral("parentChildName")))
            out << l->text();
    return out;
}

QString ParentAssessmentDashboard::headingText() const {
    auto *l = m_content ? m_content->findChild<QLabel *>(QStringLiteral("parentDashboardHeading")) : nullptr;
    return l ? l->text() : QString();
}
QString ParentAssessmentDashboard::countText() const {
    auto *l = m_content ? m_content->findChild<QLabel *>(QStringLiteral("parentDashboardCount")) : nullptr;
    return l ? l->text() : QString();
}
QString ParentAssessmentDashboard::emptyText() const {
    auto *l = m_content ? m_content->findChild<QLabel *>(QStringLiteral("parentDashboardEmpty")) : nullptr;
    return l ? l->text() : QString();
}

bool ParentAssessmentDashboard::pressChild(int index) {
    return ClickableCard::pressAmong(m_content, QStringLiteral("parentChildCard"), index);
}
