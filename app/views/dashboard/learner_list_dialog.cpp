/*
 * Builds a dialog from a JSON array in one pass: each entry becomes a LearnerRow holding
 * ready-made text, colours and action flags, and the finished rows are handed to one
 * LearnerRowsView. The JSON is not kept, so later presses work from the row's stored id alone. A
 * press comes back as a row and an action index, which the constructor's last lambda matches
 * against the Action enum and passes to one of the two callbacks. open() wraps construction and
 * the modal display for callers.
 */
#include "learner_list_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/dashboard/section_values.h"
#include "views/dashboard/dashboard_parts.h"
#include "views/dashboard/learner_rows_view.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace learner_list_dialog_detail {
// The tip doubles as the accessible name, because the button shows an icon without text and a
// screen reader would have nothing else to read. The caller connects the click.
QToolButton *iconButton(const char *icon, const QString &tip, const QColor &color, QWidget *parent, const QString &name) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(MaterialIcons::icon(DashboardParts::icon(icon), color));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}
} // namespace learner_list_dialog_detail

QString LearnerListDialog::learnerId(const Json &entry) { return SectionValues::textAt(entry, "learner_id", QString()); }

LearnerListDialog::LearnerListDialog(const QString &title, const Json &learners, const QColor &color, LearnerAction onViewDetails,
                                     LearnerAction onInputMarks, QWidget *parent)
    : QWidget(parent) {
    using namespace learner_list_dialog_detail;
    using SectionValues::textAt;
    setObjectName(QStringLiteral("learnerListDialog"));
    // Anything but an array, null included, becomes an empty list, so the title counts 0 and the
    // loop below adds no rows.
    const Json list = learners.is_array() ? learners : Json::array();
    DashboardParts::fitDialog(this, QSize(560, 600));
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(DashboardParts::icon("people"), 24, color, this));
    m_title = KitText::plainLabel(title + QStringLiteral(" Learners (") + QString::number(qint64(list.size())) + QLatin1Char(')'), this);
    m_title->setObjectName(QStringLiteral("learnerListTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 17px;"));
    head->addWidget(m_title, 1);
    auto *close = iconButton("close", QStringLiteral("Close"), QColor(0x616161), this, QStringLiteral("learnerListClose"));
    connect(close, &QToolButton::clicked, this, [this] { KitModal::close(this); });
    head->addWidget(close);
    column->addLayout(head);

    QList<LearnerRow> rows;
    rows.reserve(qsizetype(list.size()));
    // Fallback for absent numbers in the subtitle and badge, so a missing count shows as the word
    // "null" instead of leaving a gap.
    const QString null = QStringLiteral("null");
    for (const Json &entry : list) {
        LearnerRow r;
        r.id = learnerId(entry);
        r.avatar = textAt(entry, "grade", QStringLiteral("?"));
        r.title = textAt(entry, "full_name", QStringLiteral("Unknown"));
        const Json &average = SectionValues::at(entry, "average_mark");
        const Json &missing = SectionValues::at(entry, "missing_assessments");
        // An absent learner (the attendance section's list) has days absent, no task counts: its
        // line read "Completed: null • Missing: null" and never said how long the learner was away.
        const bool absence = average.is_null() && missing.is_null() && SectionValues::at(entry, "completed_assessments").is_null() &&
                             !SectionValues::at(entry, "absent_days").is_null();
        // Absence is tested first. Otherwise a row with an average and 5 assessments ends in "• 5
        // assessments", and one without an average falls back to the completed and missing counts.
        if (absence)
            r.subtitle = SectionValues::counted(SectionValues::wholeAt(entry, "absent_days"), QStringLiteral("day")) +
                         QStringLiteral(" absent");
        else
            r.subtitle = !average.is_null() ? QStringLiteral("Average: ") + SectionValues::text(average, null) + QStringLiteral("% • ") +
                                                  textAt(entry, "total_assessments", null) + QStringLiteral(" assessments")
                                            : QStringLiteral("Completed: ") + textAt(entry, "completed_assessments", null) +
                                                  QStringLiteral(" • Missing: ") + textAt(entry, "missing_assessments", null);
        // Without an average the badge stays unset, and the row painter then gives its space to
        // the name.
        if (!average.is_null()) {
            const QColor mark = SectionValues::markColor(average);
            r.badge = SectionValues::text(average, null) + QLatin1Char('%');
            r.badgeBackground = KitColors::withAlpha(mark, 0.15);
            r.badgeForeground = mark;
        }
        // Input Marks, View Details; neither for a learner sent without an id (they would ask for
        // no learner and only say so).
        const bool known = SectionValues::usableLearnerId(r.id);
        // Same order as the Action enum. With a usable id, 2 missing gives {true, true} and 0 or
        // null missing gives {false, true}; without one both are false. The null test comes before
        // the number is read.
        r.offers = {known && !missing.is_null() && SectionValues::real(missing) > 0, known};
        rows << std::move(r);
    }
    // The order of these two actions must match the Action enum and the offers list above, since
    // the pressed action arrives as a plain index into it.
    m_rows = new LearnerRowsView({{DashboardParts::icon("edit"), QColor(0xF57C00), QStringLiteral("Input Marks")},
                                  {DashboardParts::icon("visibility"), QColor(0x1976D2), QStringLiteral("View Details")}},
                                 color, KitColors::withAlpha(color, 0.15), this);
    m_rows->setObjectName(QStringLiteral("learnerRows"));
    m_rows->setCardRows(true);
    m_rows->setAccessibleName(m_title->text());
    m_rows->setRows(std::move(rows));
    m_onViewDetails = std::move(onViewDetails);
    m_onInputMarks = std::move(onInputMarks);
    connect(m_rows, &LearnerRowsView::actionPressed, this, [this](int row, int action) {
        // A copy, because row() returns a reference into the view's model and the id is still
        // needed after the dialog has been closed.
        const QString id = m_rows->row(row).id;
        if (action == InputMarks) {
            // The callback is copied to the stack before closing, so the call below does not
            // depend on this dialog's members. Closing first also means that whatever the callback
            // opens does not come up over this list.
            const auto f = m_onInputMarks;
            KitModal::close(this);
            if (f)
                f(id);
        } else if (const auto f = m_onViewDetails) {
            f(id);
        }
    });
    column->addWidget(m_rows, 1);
}

// The parameters are taken by value because a coroutine keeps its own copies across a suspension,
// while references to a caller's temporaries could dangle.
QCoro::Task<> LearnerListDialog::open(QString title, Json learners, QColor color, LearnerAction onViewDetails,
                                      LearnerAction onInputMarks) {
    // Created without a parent and not deleted here: its lifetime is left to KitModal.
    auto *dialog = new LearnerListDialog(title, learners, color, std::move(onViewDetails), std::move(onInputMarks));
    KitModal::Options o;
    o.escapeCloses = true;
    co_await KitModal::show(dialog, o);
}
