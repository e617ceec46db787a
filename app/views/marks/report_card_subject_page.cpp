/*
 * Builds a read-only page in one pass of the constructor, from a subject handed over by value. The
 * app bar sits outside the scroll area and stays put, while the head card and the criterion cards
 * scroll under it. Symbol colours go through readableAgainst before they reach a label, because
 * they are drawn on white or under white text. Values that may be missing are tested where they
 * are shown and replaced by a dash, so a half-marked subject still gives a full page.
 */
#include "views/marks/report_card_subject_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "views/marks/marks_ui.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/style/app_style.h"

// A colour that already reaches 4.6 comes back unchanged. Otherwise each step divides its
// brightness by 1.08, and 30 steps bring it to about a tenth (1.08^30 is about 10), which bounds
// the loop. It can only darken, so `other` has to be a light colour for the contrast to rise.
QColor ReportCardColours::readableAgainst(QColor colour, const QColor &other) {
    // A little over 4.5, so rounding in the drawn pixels does not take it under.
    for (int i = 0; i < 30 && KitColors::contrastRatio(colour, other) < 4.6; ++i)
        colour = colour.darker(108);
    return colour;
}

namespace report_card_subject_page_detail {
using MarksUi::hex;
QString muted() { return hex(KitColors::mutedText); }
} // namespace report_card_subject_page_detail

// Nothing of `subject` is kept after construction: the labels hold finished text, so a changed
// mark needs a new page.
ReportCardSubjectPage::ReportCardSubjectPage(SubjectMarkModel subject, QWidget *parent) : QWidget(parent) {
    using namespace report_card_subject_page_detail;
    setObjectName(QStringLiteral("reportCardSubjectPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PlainAppBar(ReportCardRules::cleanSubjectName(subject.subjectName), true, {}, this));
    auto *scroll = new QScrollArea(this);
    // Lets the body follow the viewport's width; without it the body would keep its own size and
    // the cards would not fill the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("subjectBody"));
    body->setStyleSheet(QStringLiteral("#subjectBody { background: #F7F8FB; }"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 14, 16, 16);
    col->setSpacing(10);
    const QString symbol = subject.symbol.value_or(QStringLiteral("-"));
    const QColor colour = ReportCardRules::symbolColor(symbol);
    // Contrast is the same both ways round, so this shade serves as text on the white card and as
    // the circle's fill under white text.
    const QColor text = ReportCardColours::readableAgainst(colour, Qt::white);
    auto *head = new QWidget();
    head->setObjectName(QStringLiteral("subjectHead"));
    head->setAttribute(Qt::WA_StyledBackground);
    head->setStyleSheet(QStringLiteral("#subjectHead { background: white; border-radius: 14px; }"));
    auto *hrow = new QHBoxLayout(head);
    auto *texts = new QVBoxLayout();
    texts->addWidget(MarksUi::wrapLabel(QStringLiteral("FINAL MARK"), QStringLiteral("color: #64748B; font-size: 11px; font-weight: 600;")));
    texts->addWidget(MarksUi::wrapLabel(subject.weightedPercent ? ReportCardRules::rounded(*subject.weightedPercent) + QLatin1Char('%') : QStringLiteral("—"),
                           QStringLiteral("font-size: 28px; font-weight: 700; color: %1;").arg(hex(text)), "subjectFinalMark"));
    hrow->addLayout(texts, 1);
    auto *circle = MarksUi::wrapLabel(symbol, QStringLiteral("background: %1; color: white; border-radius: 24px; font-size: 20px; font-weight: 700;")
                                     .arg(hex(ReportCardColours::readableAgainst(colour, Qt::white))),
                         "subjectSymbol");
    // Said as what it is: a screen reader heard the digit alone ("6") after the final mark.
    circle->setAccessibleName(QStringLiteral("Symbol ") + symbol);
    circle->setAlignment(Qt::AlignCenter);
    // The stylesheet's 24px radius is half of this side, which makes the square a circle: change
    // both together.
    circle->setFixedSize(48, 48);
    circle->setContentsMargins(10, 10, 10, 10); // the letters' box inside the round fill
    hrow->addWidget(circle);
    col->addWidget(head);
    if (subject.criteria.isEmpty()) {
        col->addWidget(MarksUi::wrapLabel(QStringLiteral("No criteria available."), QStringLiteral("color: %1;").arg(muted()), "subjectNoCriteria"));
    } else {
        col->addWidget(MarksUi::wrapLabel(QStringLiteral("ASSESSMENT BREAKDOWN"), QStringLiteral("color: %1; font-size: 11px; font-weight: 600;").arg(muted())));
        for (const CriterionMarkModel &c : subject.criteria) {
            auto *row = new QWidget();
            row->setObjectName(QStringLiteral("subjectCriterion"));
            row->setAttribute(Qt::WA_StyledBackground);
            row->setStyleSheet(QStringLiteral("#subjectCriterion { background: white; border-radius: 10px; }"));
            auto *rc = new QVBoxLayout(row);
            auto *top = new QHBoxLayout();
            top->addWidget(MarksUi::wrapLabel(c.description, QStringLiteral("font-weight: 600; color: #0F172A;")), 1);
            // The colour follows the percentage, not the mark: a criterion with a mark but no
            // percentage is drawn muted.
            const QColor markColour = c.percent ? ReportCardColours::readableAgainst(ReportCardRules::symbolColor(ReportCardRules::level(*c.percent)), Qt::white)
                                                : KitColors::mutedText;
            top->addWidget(MarksUi::wrapLabel(c.mark ? QStringLiteral("%1 / %2").arg(QString::number(*c.mark), QString::number(c.maxScore)) : QStringLiteral("—"),
                                 QStringLiteral("font-weight: 700; color: %1;").arg(hex(markColour))));
            rc->addLayout(top);
            // Without a positive weighting the whole line is left out, its percentage included. A
            // weighting of 12.5 reads "Weight 12.50%".
            if (c.weighting > 0) {
                QString line = QStringLiteral("Weight ") + QString::number(c.weighting, 'f', 2) + QLatin1Char('%');
                if (c.percent)
                    line += QStringLiteral(" · ") + ReportCardRules::rounded(*c.percent) + QLatin1Char('%');
                rc->addWidget(MarksUi::wrapLabel(line, QStringLiteral("color: #64748B; font-size: 12px;"), "subjectWeight"));
            }
            for (const ActivityMarkModel &a : c.activities) {
                auto *arow = new QHBoxLayout();
                arow->addWidget(MarksUi::wrapLabel(a.name, QStringLiteral("color: #334155; font-size: 12px;")), 1);
                // Absent wins over any raw mark. A mark of 0 out of 20 shows "0 / 20"; only a
                // missing one shows the dash.
                arow->addWidget(MarksUi::wrapLabel(a.absent ? QStringLiteral("Absent")
                                               : a.rawMark ? QStringLiteral("%1 / %2").arg(QString::number(*a.rawMark), QString::number(a.maxMark)) : QStringLiteral("—"),
                                      QStringLiteral("color: #334155; font-size: 12px;"), "subjectActivity"));
                rc->addLayout(arow);
            }
            col->addWidget(row);
        }
    }
    // Takes the spare height, so a few cards stay at the top instead of spreading out.
    col->addStretch(1);
    // The scroll area takes ownership of the body, made without a parent above.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}
