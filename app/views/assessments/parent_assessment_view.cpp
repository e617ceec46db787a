/*
 * Shows one learner's assessments as a column of cards, drawn from the controller's
 * learnerAssessments map. The constructor lays out the scroll column, listens to that map and
 * hands the fetch to afterFrame; each change of the map runs render(), which throws the old column
 * away and builds a new one. m_loading, the learner's stored list and the controller's failure
 * answer together decide between the failure panel, the loading indicator, the empty text and the
 * cards. cardTexts() and stateText() read the built widgets back by object name.
 */
#include "views/assessments/parent_assessment_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "controllers/assessments/assessment_controller.h"
#include "core/async.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "views/assessments/assessment_list_screen.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/station_kit.h"
#include "widgets/style/app_style.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/static/load_failed_view.h"

namespace parent_assessment_view_detail {
// The route table opens the list instead when the id is missing, unreadable or 0; an id out of
// range opens it here, through the registry, so the list's own rule (staff) is asked.
QWidget *build(const RouteCtx &c) {
    const qint64 id = c.paramInt(QStringLiteral("learnerId"));
    // Tested while still 64 bits wide: 2147483648 is one past the largest int, and the cast below
    // would turn it into another number.
    if (id <= 0 || id > std::numeric_limits<int>::max())
        return PageRegistry::build(QStringLiteral("/assessments/list"), c);
    return new ParentAssessmentView(int(id));
}
// Constructing this namespace-scope object registers the path, so nothing calls build by name.
const PageRegistry::Add route(QStringLiteral("/assessments/parent/:learnerId"), &build);
} // namespace parent_assessment_view_detail

// The dashboard passes withTitleBar = false, because it already has a bar with the same title
// above the place where it puts this view.
ParentAssessmentView::ParentAssessmentView(int learnerId, bool withTitleBar, QWidget *parent)
    : QWidget(parent), m_learnerId(learnerId) {
    setObjectName(QStringLiteral("parentAssessmentView"));
    m_controller = &AssessmentController::ensure();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (withTitleBar)
        outer->addWidget(new PlainAppBar(QStringLiteral("Assessment Results"), true, {}, this));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("parentAssessmentScroll"));
    scroll->setAccessibleName(QStringLiteral("Assessment results"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A page column in a wide window: a result across 1920 px put its mark far from its title.
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The results are no controls: while they run past the window the list is a Tab stop of its
    // own, so the arrow and page keys reach the ones below the fold.
    SettingsUi::readableByKeyboard(scroll, QStringLiteral("Assessment results"));
    scroll->setFocusPolicy(Qt::NoFocus);
    // The maximum is the part of the column that does not fit. A 900 px column in a 600 px
    // viewport gives 300 and makes the list a Tab stop; one that fits gives 0 and takes the stop
    // away again.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll,
            [scroll](int, int max) { scroll->setFocusPolicy(max > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("parentAssessmentBody"));
    body->setMaximumWidth(KitLayout::maxPageWidth);
    m_host = new QVBoxLayout(body);
    m_host->setContentsMargins(16, 16, 16, 16);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    // The test is for the key, not for a filled list: a learner already read and found to have no
    // assessments counts as loaded. A stored list shows at once while the fetch below asks for it
    // again.
    m_loading = !m_controller->learnerAssessments.get().contains(m_learnerId);
    // The signal tells of the whole map, so it also comes when another learner's entry changes.
    // Only an entry under this learner's id ends the loading state.
    connect(&m_controller->learnerAssessments, &Notifier::changed, this, [this] {
        if (m_controller->learnerAssessments.get().contains(m_learnerId))
            m_loading = false;
        render();
    });
    render();
    QPointer<ParentAssessmentView> self(this);
    // The dashboard discards this view when another child or school is chosen, which can happen
    // before the callback runs, hence the guarded pointer.
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->m_controller->fetchLearnerAssessments(self->m_learnerId), QStringLiteral("learner assessments"));
    });
}

// The fields are tested for presence, not for value, so a score of 0 out of 50 reads "0/50" and
// not "Not marked". The percentage wins when both are there. A score of 33.3333 becomes 3333.33,
// is rounded to 3333 and reads "33.33"; the 'g' format drops trailing zeros, so 40 stays "40".
QString ParentAssessmentView::chipText(const Assessment &a) {
    if (a.learnerPercentage)
        return QString::number(AssessmentUi::roundHalfUp(*a.learnerPercentage)) + QStringLiteral("%");
    // The score to the hundredth: a share of marks such as 100/3 read "33.3333/50".
    if (a.learnerScore && a.totalMarks)
        return QString::number(std::round(*a.learnerScore * 100) / 100, 'g', 12) + QStringLiteral("/") + QString::number(*a.totalMarks);
    // With a count that is absent or 0 nobody in the class has a mark; with 12 the others have
    // theirs and this learner's is still to come.
    if (!a.markedLearners || *a.markedLearners < 1)
        return QStringLiteral("Not marked");
    // Others of the class are marked (the count is the class's), but no result of this child came:
    // "Marked" told a parent the child's script was marked when it was not yet.
    return QStringLiteral("No result yet");
}

void ParentAssessmentView::render() {
    namespace ui = AssessmentUi;
    AssessmentUi::discard(m_content);
    m_content = new QWidget();
    m_host->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // value() gives an empty list for a missing key as well, so the list alone cannot tell "not
    // read yet" from "none"; m_loading does.
    const QList<Assessment> list = m_controller->learnerAssessments.get().value(m_learnerId);
    // A failed read shows the panel only when there is nothing else to show: a list kept from an
    // earlier read stays on the page.
    if (!m_loading && list.isEmpty() && m_controller->learnerAssessmentsFailed(m_learnerId)) {
        LoadFailedOptions o;
        o.objectName = QStringLiteral("parentAssessmentLoadFailed");
        o.messageName = QStringLiteral("parentAssessmentState");
        o.retryAccessibleName = QStringLiteral("Retry loading assessment results");
        o.icon = true;
        o.fill = true;
        QPointer<ParentAssessmentView> self(this);
        o.onRetry = [self] {
            if (!self)
                return;
            // Set before render(), which would otherwise find the failure still standing and build
            // the same panel again in place of the loading indicator.
            self->m_loading = true;
            self->render();
            fireAndForget(self->m_controller->fetchLearnerAssessments(self->m_learnerId), QStringLiteral("learner assessments"));
        };
        column->addWidget(new LoadFailedView(QStringLiteral("Assessments could not be loaded"), o), 1);
        return;
    }
    if (m_loading || list.isEmpty()) {
        column->addStretch(1);
        if (m_loading) {
            // The loading indicator, the empty text and the failure message all carry this one
            // name, which is how stateText() finds whichever is present.
            column->addWidget(StationKit::loadingIndicator(QStringLiteral("parentAssessmentState")), 0, Qt::AlignCenter);
        } else {
            auto *state = ui::label(QStringLiteral("No assessments available"),
                                    QStringLiteral("color: %1; font-size: 15px;").arg(KitColors::mutedText.name()));
            state->setObjectName(QStringLiteral("parentAssessmentState"));
            state->setAlignment(Qt::AlignCenter);
            column->addWidget(state);
        }
        column->addStretch(1);
        return;
    }
    for (const Assessment &a : list) {
        auto *card = new QFrame();
        card->setObjectName(QStringLiteral("parentAssessmentCard"));
        card->setStyleSheet(QStringLiteral("#parentAssessmentCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        auto *texts = new QVBoxLayout();
        auto *title = ui::label(a.title.isNull() ? QStringLiteral("") : a.title, QStringLiteral("font-weight: bold; font-size: 15px;"));
        title->setObjectName(QStringLiteral("parentAssessmentTitle"));
        // A long title or class name wraps: unwrapped, it widened the card past a small window.
        title->setWordWrap(true);
        texts->addWidget(title);
        auto *sub = ui::label(a.subjectName + QStringLiteral(" • ") + a.klasName, QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
        sub->setObjectName(QStringLiteral("parentAssessmentSubtitle"));
        sub->setWordWrap(true);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        const QString chipText = ParentAssessmentView::chipText(a);
        // Must stay the same test as the first two cases of chipText(): green marks a result of
        // the learner's own, grey the two texts that stand in for one.
        const bool result = a.learnerPercentage || (a.learnerScore && a.totalMarks);
        auto *chip = result ? ui::chip(chipText, ui::kGreen)
                            : ui::chip(chipText, QColor(0xEE, 0xEE, 0xEE), QColor(0x61, 0x61, 0x61));
        chip->setObjectName(QStringLiteral("parentAssessmentChip"));
        row->addWidget(chip);
        column->addWidget(card);
    }
    column->addStretch(1);
}

QStringList ParentAssessmentView::cardTexts() const {
    QStringList out;
    if (!m_content)
        return out;
    // Each card is built with all three named labels, and the lookups rely on it: a label renamed
    // or left out in render() has to be changed here too.
    for (auto *card : m_content->findChildren<QFrame *>(QStringLiteral("parentAssessmentCard")))
        out << card->findChild<QLabel *>(QStringLiteral("parentAssessmentTitle"))->text() + QStringLiteral(" | ") +
                   card->findChild<QLabel *>(QStringLiteral("parentAssessmentSubtitle"))->text() + QStringLiteral(" | ") +
                   card->findChild<QLabel *>(QStringLiteral("parentAssessmentChip"))->text();
    return out;
}

QString ParentAssessmentView::stateText() const { return StationKit::stateText(m_content, QStringLiteral("parentAssessmentState")); }
