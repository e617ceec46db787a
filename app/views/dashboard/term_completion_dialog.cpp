/*
 * Builds a dialog on how complete one term's marks are: a header, three summary cards and a tab
 * each for learners and teachers. open() creates it and waits on KitModal; the constructor lays
 * out everything except the teacher cards, which are made when their tab is first shown. Pressing
 * a learner's action closes the dialog and then passes the learner's id to the callback given by
 * the caller. The percentages come ready in the term data and are only formatted and coloured
 * here.
 */
#include "term_completion_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "models/dashboard/section_values.h"
#include "views/dashboard/dashboard_parts.h"
#include "views/dashboard/learner_rows_view.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace term_completion_dialog_detail {
// One centred column: icon, big value, label, small line below. The single colour sets the whole
// card, with a faint tint of it (0.08) as background and a stronger one (0.3) as the second tint.
QWidget *summaryCard(const char *icon, const QColor &color, const QString &value, const QString &label, const QString &sub,
                     QWidget *parent, const QString &name) {
    QFrame *c = DashboardParts::card(parent, name, KitColors::withAlpha(color, 0.08), KitColors::withAlpha(color, 0.3));
    auto *v = DashboardParts::column(c);
    v->addWidget(MaterialIcons::label(DashboardParts::icon(icon), 24, color, c), 0, Qt::AlignHCenter);
    auto *big = DashboardParts::bigNumber(value, color, c, QStringLiteral("summaryValue"));
    big->setAlignment(Qt::AlignCenter);
    v->addWidget(big);
    auto *l = DashboardParts::text(label, c, QStringLiteral("font-weight: 600;"));
    l->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
    auto *s = DashboardParts::text(sub, c, QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name()), QStringLiteral("summarySub"));
    s->setAlignment(Qt::AlignCenter);
    v->addWidget(s);
    return c;
}
// The scroll area takes ownership of `body`. Without the resizable setting the body would keep its
// own size instead of following the width of the dialog.
QScrollArea *scrolling(QWidget *body, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    return scroll;
}
} // namespace term_completion_dialog_detail

// Reads `term` only while it runs. Whatever is needed later must be copied into a member, as
// m_teachers and m_onViewLearner are.
TermCompletionDialog::TermCompletionDialog(const QString &termName, const Json &term, const QString &year, LearnerAction onViewLearner,
                                           QWidget *parent)
    : QWidget(parent), m_onViewLearner(std::move(onViewLearner)) {
    using namespace term_completion_dialog_detail;
    using SectionValues::textAt;
    setObjectName(QStringLiteral("termCompletionDialog"));
    DashboardParts::fitDialog(this, QSize(640, 620));
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(DashboardParts::icon("calendar_today"), 24, QColor(0x388E3C), this));
    auto *titles = new QVBoxLayout;
    titles->addWidget(DashboardParts::text(termName + QStringLiteral(" - Completion Status"), this,
                                           QStringLiteral("font-weight: 700; font-size: 17px;"), QStringLiteral("dialogTitle")));
    titles->addWidget(DashboardParts::text(QStringLiteral("Year: ") + year, this, QStringLiteral("color: %1;").arg(KitColors::mutedText.name()),
                                           QStringLiteral("dialogYear")));
    head->addLayout(titles, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("termDialogClose"));
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, QColor(0x616161)));
    close->setToolTip(QStringLiteral("Close"));
    // The button shows only an icon, so the name is what a screen reader has to say.
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    // A tool button normally takes focus by Tab alone; this lets a click give it focus as well.
    close->setFocusPolicy(Qt::StrongFocus);
    connect(close, &QToolButton::clicked, this, [this] { KitModal::close(this); });
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);

    const Json &learners = SectionValues::listAt(term, "learners_with_incomplete");
    const Json &teachers = SectionValues::listAt(term, "teacher_breakdown");
    // Used twice: on the Subjects card, and as the second number of every learner's badge.
    const QString totalSubjects = textAt(term, "total_subjects", QStringLiteral("0"));
    auto *cards = new QHBoxLayout;
    // The percentage and the two counts are separate values of the term. 180 of 240 marks gives
    // the line "180 / 240 marks", while the figure above it is completion_percentage and not a
    // division done here.
    cards->addWidget(summaryCard("assessment", QColor(0x1976D2),
                                 SectionValues::oneDecimalPercent(SectionValues::realAt(term, "completion_percentage")) + QLatin1Char('%'),
                                 QStringLiteral("Complete"),
                                 textAt(term, "completed_marks", QStringLiteral("0")) + QStringLiteral(" / ") +
                                     textAt(term, "total_possible_marks", QStringLiteral("0")) + QStringLiteral(" marks"),
                                 this, QStringLiteral("completeCard")),
                     1);
    // Counts the list itself, as the Learners tab title does, so the card, the title and the rows
    // agree. Only the total after "of" is a value from the term.
    cards->addWidget(summaryCard("warning", QColor(0xF57C00), QString::number(qint64(learners.size())), QStringLiteral("Incomplete"),
                                 QStringLiteral("of ") + textAt(term, "total_learners", QStringLiteral("0")) + QStringLiteral(" learners"),
                                 this, QStringLiteral("incompleteCard")),
                     1);
    cards->addWidget(summaryCard("book", QColor(0x7B1FA2), totalSubjects, QStringLiteral("Subjects"), QStringLiteral("in this term"), this,
                                 QStringLiteral("subjectsCard")),
                     1);
    column->addLayout(cards);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("termTabs"));
    m_tabs->addTab(learnersTab(learners, totalSubjects), MaterialIcons::icon(DashboardParts::icon("person"), QColor(0x616161)),
                   QStringLiteral("Learners (") + QString::number(qint64(learners.size())) + QLatin1Char(')'));
    // A card per teacher with a line per subject: made when the tab is first opened.
    m_teachers = teachers;
    // An empty page stands in the tab from the start, so its title and count can be shown before
    // any card exists. It is made without a parent because addTab gives it one.
    m_teachersPage = new QWidget;
    auto *teachersColumn = new QVBoxLayout(m_teachersPage);
    teachersColumn->setContentsMargins(0, 0, 0, 0);
    m_tabs->addTab(m_teachersPage, MaterialIcons::icon(DashboardParts::icon("school"), QColor(0x616161)),
                   QStringLiteral("Teachers (") + QString::number(qint64(teachers.size())) + QLatin1Char(')'));
    // teachersColumn can be captured as a plain pointer: it belongs to the page, which the tab
    // widget holds.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this, teachersColumn](int index) {
        // m_teachers doubles as the mark for "not made yet": it is an array until the cards are
        // built and null after. An empty array still passes, so the tab gets its message for no
        // teachers. Comparing the page and not an index keeps this right if tabs are reordered.
        if (m_tabs->widget(index) != m_teachersPage || !m_teachers.is_array())
            return;
        teachersColumn->addWidget(teachersTab(m_teachers));
        m_teachers = Json(); // made once
    });
    column->addWidget(m_tabs, 1);
}

// Returns a message page when no learner is incomplete, otherwise a LearnerRowsView with one row
// per learner. m_learnerRows is set only in the second case, so code using it has to allow for the
// first.
QWidget *TermCompletionDialog::learnersTab(const Json &learners, const QString &totalSubjects) {
    using SectionValues::textAt;
    if (learners.empty()) {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("learnersTab"));
        auto *v = new QVBoxLayout(body);
        v->addStretch();
        v->addWidget(MaterialIcons::label(DashboardParts::icon("check_circle"), 48, QColor(0x4CAF50), body), 0, Qt::AlignHCenter);
        auto *t = DashboardParts::text(QStringLiteral("All Marks Complete!"), body, QStringLiteral("font-weight: 700; font-size: 16px;"),
                                       QStringLiteral("allComplete"));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        auto *s = DashboardParts::text(QStringLiteral("All learners have completed their marks for this term"), body,
                                       QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
        s->setAlignment(Qt::AlignCenter);
        v->addWidget(s);
        // The stretches above and below the message hold it in the middle of the page's height.
        v->addStretch();
        return body;
    }
    QList<LearnerRow> rows;
    rows.reserve(qsizetype(learners.size()));
    // Rows are added in list order, one for each entry. The handler below relies on a row number
    // finding that learner's id again.
    for (const Json &entry : learners) {
        LearnerRow r;
        r.id = textAt(entry, "learner_id", QString());
        r.avatar = textAt(entry, "grade", QStringLiteral("?"));
        r.title = textAt(entry, "full_name", QStringLiteral("Unknown"));
        // Used in both the subtitle and the badge. With 5 completed, 3 missing and 8 subjects in
        // the term, the row reads "5 completed • 3 missing" and the badge "5/8". The 8 is the
        // term's total, not the sum of the other two.
        const QString done = textAt(entry, "subjects_completed", QStringLiteral("0"));
        r.subtitle = done + QStringLiteral(" completed • ") + textAt(entry, "subjects_missing", QStringLiteral("0")) +
                     QStringLiteral(" missing");
        r.badge = done + QLatin1Char('/') + totalSubjects;
        r.badgeBackground = QColor(0xFFE0B2);
        r.badgeForeground = QColor(0xE65100);
        // No View Learner Details for a learner sent without an id: it closed the dialog only to
        // say the record has no valid id.
        r.offers = {SectionValues::usableLearnerId(r.id)};
        rows << std::move(r);
    }
    // There is a single action, which is why each row's `offers` holds one value and why the
    // handler ignores the action number.
    m_learnerRows = new LearnerRowsView({{DashboardParts::icon("visibility"), QColor(0x1976D2), QStringLiteral("View Learner Details")}},
                                        Qt::white, QColor(0xFB8C00));
    m_learnerRows->setObjectName(QStringLiteral("incompleteLearners"));
    m_learnerRows->setAccessibleName(QStringLiteral("Learners with incomplete marks"));
    m_learnerRows->setRows(std::move(rows));
    // The id and the callback are copied into locals before the dialog is closed, as neither the
    // rows nor the members should be relied on after that. The callback runs last, so whatever it
    // opens does not compete with this dialog.
    connect(m_learnerRows, &LearnerRowsView::actionPressed, this, [this](int row, int) {
        const QString id = m_learnerRows->row(row).id;
        const auto f = m_onViewLearner;
        KitModal::close(this);
        if (f)
            f(id);
    });
    return m_learnerRows;
}

// Makes a card per teacher: a header that can be pressed, and a subject list below it that starts
// hidden. Called from the tab handler, which runs it once. The widget comes back without a parent
// and gets one when it is added to the page's layout.
QWidget *TermCompletionDialog::teachersTab(const Json &teachers) {
    using SectionValues::textAt;
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("teachersTab"));
    auto *v = new QVBoxLayout(body);
    // The message page is returned as it is; only the list of cards is wrapped in a scroll area.
    if (teachers.empty()) {
        v->addStretch();
        auto *t = DashboardParts::text(QStringLiteral("No Teacher Data Available"), body, QStringLiteral("font-weight: 700; font-size: 16px;"),
                                       QStringLiteral("noTeacherData"));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        auto *s = DashboardParts::text(QStringLiteral("Teacher breakdown data will appear here"), body, QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
        s->setAlignment(Qt::AlignCenter);
        v->addWidget(s);
        v->addStretch();
        return body;
    }
    for (const Json &teacher : teachers) {
        const double overall = SectionValues::realAt(teacher, "overall_completion");
        // One colour, chosen from the overall completion, marks the teacher throughout the header:
        // card tint, avatar and badge.
        const QColor color = SectionValues::completionColor(overall);
        QFrame *card = DashboardParts::card(body, QStringLiteral("teacherCard"), Qt::white, KitColors::withAlpha(color, 0.4));
        auto *cv = DashboardParts::column(card);
        // The whole header is one checkable button with labels laid out on top of it. They all go
        // through DashboardParts::passive, since a press on a label has to count as a press on the
        // button.
        auto *head = new QPushButton(card);
        head->setObjectName(QStringLiteral("teacherHeader"));
        head->setFlat(true);
        head->setCheckable(true);
        const QString name = textAt(teacher, "teacher_name", QStringLiteral("Unknown"));
        head->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; }"));
        auto *h = new QHBoxLayout(head);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(DashboardParts::passive(DashboardParts::iconAvatar(DashboardParts::icon("person"), color,
                                                                    KitColors::withAlpha(color, 0.15), head)));
        auto *texts = new QVBoxLayout;
        texts->addWidget(DashboardParts::passive(DashboardParts::text(name, head, QStringLiteral("font-weight: 600;"), QStringLiteral("teacherName"))));
        const qint64 taught = SectionValues::wholeAt(teacher, "subjects_taught");
        // Built once for both the subtitle and the spoken name, so the two cannot drift apart; 36
        // entered of 48 expected gives "36/48 marks".
        const QString marks = textAt(teacher, "total_marks_entered", QStringLiteral("0")) + QLatin1Char('/') +
                              textAt(teacher, "total_marks_expected", QStringLiteral("0")) + QStringLiteral(" marks");
        texts->addWidget(DashboardParts::passive(DashboardParts::text(
            SectionValues::counted(taught, QStringLiteral("subject")) + QStringLiteral(" • ") + marks, head,
            QStringLiteral("color: %1;").arg(KitColors::mutedText.name()), QStringLiteral("teacherSubtitle"))));
        // Said as the header shows it: the counts and the badge are painted labels.
        head->setAccessibleName(name + QStringLiteral(", ") + SectionValues::counted(taught, QStringLiteral("subject")) +
                                QStringLiteral(", ") + marks + QStringLiteral(", ") + SectionValues::oneDecimalPercent(overall) +
                                QStringLiteral("% complete"));
        h->addLayout(texts, 1);
        h->addWidget(DashboardParts::passive(DashboardParts::badge(SectionValues::oneDecimalPercent(overall) + QLatin1Char('%'), color, Qt::white,
                                                                   head, QStringLiteral("teacherBadge"))));
        // A push button works out its size from its own text and icon, and this one has neither.
        // Without the minimum taken from the layout, the labels would be squeezed into a one-line
        // button. It must follow the last addWidget on `h`, or the hint would miss a part.
        head->setMinimumHeight(h->sizeHint().height());
        cv->addWidget(head);
        auto *details = new QWidget(card);
        details->setObjectName(QStringLiteral("subjectBreakdown"));
        auto *dv = new QVBoxLayout(details);
        dv->setContentsMargins(0, 4, 0, 0);
        dv->addWidget(DashboardParts::text(QStringLiteral("Subject Breakdown:"), details, QStringLiteral("font-weight: 600;")));
        // The lines for each subject are made now, even though they are hidden, so opening a
        // header only has to show them.
        for (const Json &subject : SectionValues::listAt(teacher, "subjects")) {
            const double pct = SectionValues::realAt(subject, "completion_percentage");
            auto *line = new QHBoxLayout;
            line->addWidget(DashboardParts::text(textAt(subject, "subject_name", QStringLiteral("Unknown")), details, QString(),
                                                 QStringLiteral("subjectName")),
                            1);
            // The bar takes a fraction while the data holds a percentage: 75 becomes 0.75. The
            // colour and the text beside it use the percentage itself.
            auto *bar = new DashboardBar(pct / 100.0, SectionValues::completionColor(pct), details, 6);
            bar->setFixedWidth(100);
            line->addWidget(bar);
            line->addWidget(DashboardParts::text(SectionValues::wholePercent(pct), details, QString(),
                                                 QStringLiteral("subjectPercent")));
            dv->addLayout(line);
        }
        // Hidden to match the header, which starts unchecked. From then on the checked state is
        // passed straight to setVisible, so the two stay in step.
        details->hide();
        connect(head, &QPushButton::toggled, details, &QWidget::setVisible);
        cv->addWidget(details);
        v->addWidget(card);
    }
    // Keeps a few cards at the top at their natural height instead of spreading them over the
    // page.
    v->addStretch();
    return term_completion_dialog_detail::scrolling(body, nullptr);
}

// The parameters are taken by value because this is a coroutine: the copies live in its frame,
// while references could outlive what they refer to once it is suspended.
QCoro::Task<> TermCompletionDialog::open(QString termName, Json term, QString year, LearnerAction onViewLearner) {
    auto *dialog = new TermCompletionDialog(termName, term, year, std::move(onViewLearner));
    KitModal::Options o;
    // Leaving with Escape does not call onViewLearner; only a learner's action does.
    o.escapeCloses = true;
    // The caller's own wait on open() lasts until show() has finished.
    co_await KitModal::show(dialog, o);
}
