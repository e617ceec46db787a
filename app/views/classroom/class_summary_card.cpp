/*
 * Draws a class as a clickable card, painted by hand instead of built from child widgets. The
 * constructor derives the texts, colours and status through ClassCardRules and stores them,
 * together with a spoken name that covers what is otherwise only drawn. The area and font helpers
 * are shared by measuring and painting, so the title is wrapped to the same width it is drawn in.
 * paintEvent() works from back to front, so later parts lie over earlier ones.
 */
#include "views/classroom/class_summary_card.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "widgets/text/kit_text.h"

namespace class_summary_card_detail {
QColor blend(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}
} // namespace class_summary_card_detail

// The avatars and the accent are worked out from m_subject. Members are initialised in the order
// of their declaration, so m_subject has to stay declared ahead of both.
ClassSummaryCard::ClassSummaryCard(const ClassesModel &cls, const QList<LearnersModal> &preview, std::optional<int> learnerCount, bool selected,
                                   std::optional<QString> nextLesson, QWidget *parent)
    : QAbstractButton(parent), m_subject(ClassCardRules::subjectName(cls)), m_grade(ClassCardRules::gradeLabel(cls)),
      m_avatars(ClassCardRules::avatarInitials(preview, m_subject)), m_count(learnerCount), m_selected(selected),
      m_next(std::move(nextLesson)), m_status(ClassCardRules::statusForClass(cls)),
      m_accent(ClassCardRules::subjectAccent(m_subject)) {
    setObjectName(QStringLiteral("classCard_") + cls.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // At this height the painted area is 148 high: the avatars end 94 below its top and the next
    // lesson row starts at 114, so the two do not meet.
    setMinimumHeight(152);
    // Said with what it shows: the next lesson and the register-class dot (a colour alone) too.
    setAccessibleName(m_subject + QStringLiteral(", ") + m_grade + (m_count ? QStringLiteral(", ") + countText() : QString()) +
                      (m_next ? QStringLiteral(", next lesson ") + *m_next : QString()) +
                      (m_status == ClassCardStatus::Green ? QStringLiteral(", register class") : QString()) +
                      (selected ? QStringLiteral(", selected") : QString()));
    KitText::setPlainToolTip(this, m_subject);
}

// Used for both wrapping and drawing the title; a change made in only one of those places would
// let lines overrun their width.
QFont ClassSummaryCard::titleFont() const {
    QFont f = font();
    f.setPointSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont ClassSummaryCard::chipFont() const {
    QFont f = font();
    f.setPointSize(9);
    f.setWeight(QFont::Normal);
    return f;
}

// Anchored to the right edge and as wide as the grade text plus 8 on each side. On a card 300 wide
// the area ends at 298, so a text 40 wide gives a chip 56 wide starting at 230.
QRectF ClassSummaryCard::chipArea(const QRectF &area) const {
    const qreal w = QFontMetricsF(chipFont()).horizontalAdvance(m_grade) + 16;
    return {area.right() - 12 - w, area.top() + 12, w, 20};
}

QRectF ClassSummaryCard::titleArea(const QRectF &area) const {
    const qreal left = area.left() + 16;
    // Stops 8 short of the chip: with the chip at 230 and the left edge at 18, the title is 204
    // wide. A long grade on a narrow card would make this negative, hence the floor of 0.
    return {left, area.top() + 12, qMax<qreal>(0, chipArea(area).left() - 8 - left), 52};
}

// Wrapped into a box of its own, a long name lost its third line and the foot of its second with no
// sign of the cut, so classes whose names differ at their end ("... Group A", "... Group B") read alike.
QStringList ClassSummaryCard::titleLines() const {
    // The inset of 2 must match the one in paintEvent(), or the lines are wrapped for another
    // width than they are drawn in.
    const QRectF title = titleArea(QRectF(rect()).adjusted(2, 2, -2, -2));
    return KitText::linesWithin(m_subject, titleFont(), int(title.width()), 2);
}

// Circles 28 wide are placed 24 apart, so each covers 4 of the one before. The fourth ends 116
// from the left edge.
QRectF ClassSummaryCard::avatarCircle(const QRectF &area, int i) { return {area.left() + 16 + 24 * i, area.top() + 66, 28, 28}; }

QFont ClassSummaryCard::avatarFont() const {
    QFont f = font();
    f.setPointSize(7);
    f.setWeight(QFont::Normal);
    return f;
}

// A class whose learners were not read shows no count: "0 learners" would say it has none.
QString ClassSummaryCard::countText() const { return m_count ? QString::number(*m_count) + QStringLiteral(" learners") : QString(); }

void ClassSummaryCard::paintEvent(QPaintEvent *) {
    using class_summary_card_detail::blend;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = QColor::fromRgba(m_accent);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath card;
    card.addRoundedRect(r, 14, 14);
    p.fillPath(card, Qt::white);
    p.setPen(m_selected ? QPen(QColor(accent.red(), accent.green(), accent.blue(), 115), 1.5) : QPen(QColor(0xE2, 0xE8, 0xF0), 1));
    p.drawPath(card);
    // The focus ring lies just inside the border, so it can be seen whether or not the card is
    // selected.
    if (hasFocus()) {
        p.setPen(QPen(QColor(0x22, 0x22, 0x22), 2));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 13, 13);
    }
    // The clip rounds the accent strip's corners to the card's shape; restoring removes it before
    // the rest is drawn.
    p.save();
    p.setClipPath(card);
    p.fillRect(QRectF(r.left(), r.top(), 4, r.height()), accent);
    p.restore();

    p.setFont(titleFont());
    p.setPen(QColor(0x0F, 0x17, 0x2A));
    const QRectF title = titleArea(r);
    const qreal step = QFontMetricsF(titleFont()).lineSpacing();
    const QStringList lines = titleLines();
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(title.left(), title.top() + i * step, title.width(), step), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   lines[i]);
    QFont f = chipFont();
    p.setFont(f);
    const QRectF chip = chipArea(r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF1, 0xF5, 0xF9));
    p.drawRoundedRect(chip, 10, 10);
    p.setPen(QColor(0x33, 0x41, 0x55));
    p.drawText(chip, Qt::AlignCenter, m_grade);

    const QColor grey(0xCB, 0xD5, 0xE1);
    p.setFont(avatarFont());
    // Four circles are always drawn. value() gives an empty string past the end of the list, so
    // with two initials the last two circles are blank. The blend goes from 0.28 to 0.64, each
    // circle greyer than the last.
    for (int i = 0; i < 4; ++i) {
        const QRectF c = avatarCircle(r, i);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(blend(accent, grey, 0.28 + 0.12 * i));
        p.drawEllipse(c);
        p.setPen(Qt::white);
        p.drawText(c, Qt::AlignCenter, m_avatars.value(i));
    }
    f.setPointSize(10);
    p.setFont(f);
    p.setPen(QColor(0x47, 0x55, 0x69));
    p.drawText(QRectF(avatarCircle(r, 3).right() + 10, r.top() + 66, 160, 28), Qt::AlignLeft | Qt::AlignVCenter, countText());
    // The row ends 44 before the right edge, clear of the dot, whose halo reaches 28.5 in from it.
    if (m_next)
        p.drawText(QRectF(r.left() + 16, r.bottom() - 34, r.width() - 60, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Next lesson · ") + *m_next);
    const QColor dot = QColor::fromRgba(ClassCardRules::statusColor(m_status));
    const QPointF centre(r.right() - 20, r.bottom() - 22);
    if (m_status != ClassCardStatus::Grey) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(dot.red(), dot.green(), dot.blue(), 46));
        p.drawEllipse(centre, 8.5, 8.5);
    }
    // Set again because a grey status skips the halo, and the text pen would otherwise outline the
    // dot.
    p.setPen(Qt::NoPen);
    p.setBrush(dot);
    p.drawEllipse(centre, 4.5, 4.5);
}
