/*
 * Shows one card whose content is either a list of subjects or a single message: loading, failed
 * with Retry, or no data. setStats stores the list and the two flags and calls rebuild only when
 * one of them changed. rebuild empties the card and picks one of the four states. It also carries
 * keyboard focus across the redraw, parking it on the block while the Retry button is gone and
 * giving it back if the load fails again.
 */
#include "subject_performance_block.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "models/dashboard/section_values.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/utils/layout_reset.h"

// m_lines has no default value, so it must be set before rebuild, which clears it at once. onRetry
// may be left empty; the button's handler checks for that.
SubjectPerformanceBlock::SubjectPerformanceBlock(QWidget *parent, std::function<void()> onRetry)
    : QWidget(parent), m_onRetry(std::move(onRetry)) {
    setObjectName(QStringLiteral("subjectPerformance"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(DashboardParts::text(QStringLiteral("Subject Performance"), this, QStringLiteral("font-weight: 700; font-size: 18px;")));
    QFrame *card = DashboardParts::card(this, QStringLiteral("subjectCard"));
    m_lines = DashboardParts::column(card);
    column->addWidget(card);
    rebuild();
}

// Takes the subject list out of the whole statistics object; the rest of `stats` has no effect
// here.
void SubjectPerformanceBlock::setStats(const Json &stats, bool loadFailed, bool loading) {
    const Json subjects = SectionValues::listAt(stats, "subject_performance");
    // The flags are compared along with the list, because the same empty list gives three
    // different messages depending on them. Returning early also leaves the present widgets, and
    // any focus on Retry, untouched.
    if (m_built && subjects == m_subjects && loadFailed == m_loadFailed && loading == m_loading)
        return;
    m_subjects = subjects;
    m_loadFailed = loadFailed;
    m_loading = loading;
    rebuild();
}

// The states are tried in order: loading, failed, empty, list. The first two also require an empty
// list, so subjects already held stay on screen during a reload or after a failed one.
void SubjectPerformanceBlock::rebuild() {
    m_built = true;
    // Retry pressed from the keyboard goes with its message: the keyboard waits on the block (it
    // went on to nothing), and comes back to Retry when the figures could not be loaded again.
    const QWidget *focus = QApplication::focusWidget();
    // Has to come before the clear below, which takes the Retry button away and its focus with it.
    // Focus that is elsewhere is left alone.
    if (m_failed && focus && m_failed->isAncestorOf(focus)) {
        setFocus(Qt::OtherFocusReason);
        m_keyboardParked = true;
    }
    LayoutReset::clear(m_lines);
    // The view was cleared with the other lines. A pointer kept here would be handed out by
    // failedView() and used by the focus test in the next rebuild.
    m_failed = nullptr;
    // m_lines is the card's own layout, so its parent widget is the card, the right parent for the
    // new lines.
    QWidget *card = m_lines->parentWidget();
    // Tested before the failure, so with both flags set and no subjects the block says it is
    // loading. This branch leaves m_keyboardParked as it is: the parked focus has to outlast the
    // loading state until the outcome is known.
    if (m_subjects.empty() && m_loading) {
        // Being read: not "no data" (a year or term chosen, a Retry, showed it until the reply came).
        m_lines->addWidget(DashboardParts::text(QStringLiteral("Loading subject performance..."), card, QStringLiteral("color: #757575;"),
                                                QStringLiteral("subjectsLoading")));
        return;
    }
    if (m_subjects.empty() && m_loadFailed) {
        LoadFailedOptions o;
        o.form = LoadFailedOptions::Form::Inline;
        o.button = LoadFailedOptions::Button::Plain;
        o.objectName = QStringLiteral("subjectsFailed");
        o.retryName = QStringLiteral("subjectsRetry");
        o.retryAccessibleName = QStringLiteral("Retry subject performance");
        // The handler holds its own copy of the callback and so needs nothing from the block.
        // Calling an empty std::function would throw, hence the check inside.
        const auto retry = m_onRetry;
        o.onRetry = [retry] {
            if (retry)
                retry();
        };
        m_failed = new LoadFailedView(QStringLiteral("Subject performance could not be loaded."), o, card);
        m_lines->addWidget(m_failed);
        // Focus returns to Retry only if it still rests on the block. Someone who has moved on to
        // another widget during the load is not pulled back.
        if (m_keyboardParked && QApplication::focusWidget() == this)
            m_failed->retryButton()->setFocus(Qt::OtherFocusReason);
        m_keyboardParked = false;
        return;
    }
    m_keyboardParked = false; // the figures came (or none): the keyboard stays on the block
    if (m_subjects.empty()) {
        m_lines->addWidget(DashboardParts::text(QStringLiteral("No subject performance data available"), card,
                                                QStringLiteral("color: #757575;"), QStringLiteral("noSubjects")));
        return;
    }
    // The rank is the place in the list as received: the third entry shows 3 even if its average
    // equals the second's.
    int rank = 0;
    for (const Json &s : m_subjects) {
        ++rank;
        // A null average counts as 0, both for the colour behind the rank and for the figure at
        // the end of the line.
        const Json &avgValue = SectionValues::at(s, "average_mark");
        const double avg = avgValue.is_null() ? 0 : SectionValues::real(avgValue);
        auto *line = new QWidget(card);
        line->setObjectName(QStringLiteral("subjectLine"));
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 2, 0, 2);
        // The mark colour in a shade its white rank reads on (light green and orange gave 2.1:1).
        h->addWidget(DashboardParts::avatar(QString::number(rank), Qt::white, DashboardParts::ink(SectionValues::markColor(avg)), line));
        auto *texts = new QVBoxLayout;
        texts->addWidget(DashboardParts::text(SectionValues::textAt(s, "subject_name", QStringLiteral("Unknown")), line,
                                              QStringLiteral("font-weight: 600;"), QStringLiteral("subjectName")));
        texts->addWidget(DashboardParts::text(SectionValues::textAt(s, "total_assessments", QStringLiteral("null")) + QStringLiteral(" assessments"),
                                              line, QStringLiteral("color: #757575;"), QStringLiteral("subjectAssessments")));
        // The stretch gives the names the spare width, which keeps the averages at the right edge.
        h->addLayout(texts, 1);
        h->addWidget(DashboardParts::text(SectionValues::oneDecimal(avg) + QLatin1Char('%'), line, QStringLiteral("font-weight: 700;"),
                                          QStringLiteral("subjectAverage")));
        m_lines->addWidget(line);
    }
}
