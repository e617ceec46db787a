/*
 * Shows a current count against an earlier one, either as a bordered card or as a small tinted
 * chip. Both constructors have ComparisonChange::of work out the change, pick a colour from its
 * direction, and share the same helpers for the arrow and the wording. The card also shows the
 * count itself and, when the two counts differ, a badge with a verdict. Everything is built in the
 * constructors and nothing is updated later, so new figures need a new widget.
 */
#include "comparison_metric_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "views/dashboard/dashboard_parts.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace ComparisonColors {
QColor card(ComparisonChange::Direction d) {
    using D = ComparisonChange::Direction;
    // Green for up and red for down; a direction that is neither falls through to grey.
    return d == D::Up ? QColor(0x4CAF50) : d == D::Down ? QColor(0xF44336) : QColor(0x9E9E9E);
}
QColor chip(ComparisonChange::Direction d) {
    using D = ComparisonChange::Direction;
    // The same three cases as card(), in darker shades. The chip also derives its background and
    // border from this colour.
    return d == D::Up ? QColor(0x388E3C) : d == D::Down ? QColor(0xD32F2F) : QColor(0x757575);
}
} // namespace ComparisonColors

namespace comparison_metric_widget_detail {
char16_t directionIcon(ComparisonChange::Direction d) {
    using D = ComparisonChange::Direction;
    // The "remove" icon, a plain dash, stands for no change.
    return MaterialIcons::byName(d == D::Up ? QStringLiteral("arrow_upward")
                                            : d == D::Down ? QStringLiteral("arrow_downward") : QStringLiteral("remove"));
}
// The change in a shade of its colour that reads on the card (the plain green gave 2.8:1 on white).
QString changeText(const ComparisonChange &c, const QColor &colour) {
    const QString ink = DashboardParts::ink(colour).name();
    // Both values go in through one arg call, which fills the markers in a single pass. Text that
    // itself holds a percent sign and a digit is then not mistaken for a marker.
    QString text = QStringLiteral("<b style=\"color:%1\">%2</b>").arg(ink, c.differenceText());
    const QString pct = c.percentageText();
    // With no percentage to show, the span is left out together with the space before it.
    if (!pct.isEmpty())
        text += QStringLiteral(" <span style=\"color:%1\">%2</span>").arg(ink, pct);
    return text;
}
} // namespace comparison_metric_widget_detail

ComparisonMetricWidget::ComparisonMetricWidget(const QString &title, qint64 current, qint64 previous,
                                               const QString &unitText, const QString &comparisonLabel, char16_t icon,
                                               QWidget *parent)
    : QFrame(parent), m_change(ComparisonChange::of(current, previous)) {
    using namespace comparison_metric_widget_detail;
    // m_change is set in the initialiser list, so its direction can be used from here on.
    const QColor colour = ComparisonColors::card(m_change.direction);
    setObjectName(QStringLiteral("comparisonCard"));
    // The rule is tied to the object name. QLabel is a QFrame too, so a rule without the name
    // would put the border and background on the labels inside as well.
    setStyleSheet(QStringLiteral("#comparisonCard { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(icon, 18, QColor(0x757575), this));
    auto *t = new QLabel(title, this);
    t->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
    head->addWidget(t, 1);
    column->addLayout(head);
    // The label is read as rich text, so the unit is escaped; the count is a formatted number and
    // needs no escaping. A count of 160 with the unit "today" reads "160 today", the number large
    // and the unit grey.
    auto *value = new QLabel(QStringLiteral("<span style=\"font-size:28px; font-weight:700\">%1</span> "
                                            "<span style=\"color:#757575\">%2</span>")
                                 .arg(QString::number(current), unitText.toHtmlEscaped()),
                             this);
    value->setObjectName(QStringLiteral("comparisonValue"));
    column->addWidget(value);
    auto *row = new QHBoxLayout;
    auto *arrow = MaterialIcons::label(directionIcon(m_change.direction), 16, colour, this);
    arrow->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(KitColors::css(KitColors::withAlpha(colour, 0.1))));
    row->addWidget(arrow);
    m_changeLabel = new QLabel(changeText(m_change, colour), this);
    m_changeLabel->setObjectName(QStringLiteral("comparisonChange"));
    row->addWidget(m_changeLabel);
    auto *vs = new QLabel(QStringLiteral("vs ") + comparisonLabel, this);
    vs->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
    row->addWidget(vs);
    row->addStretch();
    column->addLayout(row);
    // Equal counts get no badge and m_badge stays null, so callers of badge() have to check for
    // it. Inside this block a change that is not up is taken as down.
    if (current != previous) {
        // A higher count is treated as the better one: 160 against 152 reads "Improvement", 140
        // against 152 "Needs attention". The card therefore suits only counts where more is good,
        // such as learners present.
        const bool up = m_change.direction == ComparisonChange::Direction::Up;
        m_badge = new QLabel(QStringLiteral("%1 %2").arg(
                                 MaterialIcons::glyph(MaterialIcons::byName(up ? QStringLiteral("trending_up")
                                                                               : QStringLiteral("trending_down"))),
                                 up ? QStringLiteral("Improvement") : QStringLiteral("Needs attention")),
                             this);
        m_badge->setObjectName(QStringLiteral("comparisonBadge"));
        m_badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px;")
                                   .arg(KitColors::css(KitColors::withAlpha(colour, 0.1)), DashboardParts::ink(colour).name()));
        // The visible text starts with an icon glyph, which means nothing when read aloud, so the
        // accessible name holds the words alone.
        m_badge->setAccessibleName(up ? QStringLiteral("Improvement") : QStringLiteral("Needs attention"));
        column->addWidget(m_badge, 0, Qt::AlignLeft);
    }
}

// The compact form has no count, unit or badge: only the arrow, the caption and the change. The
// current count serves here just to work out the change.
CompactComparisonWidget::CompactComparisonWidget(const QString &label, qint64 current, qint64 previous, QWidget *parent)
    : QFrame(parent), m_change(ComparisonChange::of(current, previous)) {
    using namespace comparison_metric_widget_detail;
    const QColor colour = ComparisonColors::chip(m_change.direction);
    setObjectName(QStringLiteral("comparisonChip"));
    // Background and border are the direction colour at 10% and 30% opacity, so one colour choice
    // tints the whole chip. The object name keeps the rule off the labels inside.
    setStyleSheet(QStringLiteral("#comparisonChip { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(KitColors::css(KitColors::withAlpha(colour, 0.1)), KitColors::css(KitColors::withAlpha(colour, 0.3))));
    auto *row = new QHBoxLayout(this);
    row->addWidget(MaterialIcons::label(directionIcon(m_change.direction), 16, colour, this));
    auto *texts = new QVBoxLayout;
    auto *caption = new QLabel(label, this);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name()));
    texts->addWidget(caption);
    m_changeLabel = new QLabel(changeText(m_change, colour), this);
    // The card gives its change label the same object name, so a search by that name works in
    // either form.
    m_changeLabel->setObjectName(QStringLiteral("comparisonChange"));
    texts->addWidget(m_changeLabel);
    // The texts take the spare width, which keeps the arrow at its own size on the left.
    row->addLayout(texts, 1);
}
