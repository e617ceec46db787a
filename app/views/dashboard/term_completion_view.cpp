/*
 * Shows a year's term statistics as one card per term, stacked or side by side. setData passes new
 * statistics to DashboardParts::takeData and rebuilds when that reports true; rebuild empties the
 * layout and makes the cards again from m_data. A resize changes only the layout's direction and
 * the cards' alignment, so the cards themselves stay, and m_side carries the arrangement into the
 * next rebuild. A card with incomplete learners opens TermCompletionDialog with its own copy of
 * the term.
 */
#include "term_completion_view.h"

#include <QBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <cmath>

#include "core/async.h"
#include "models/dashboard/section_values.h"
#include "views/dashboard/dashboard_parts.h"
#include "views/dashboard/term_completion_dialog.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

TermCompletionView::TermCompletionView(std::function<QString()> year, LearnerAction onViewLearner, QWidget *parent)
    : QWidget(parent), m_year(std::move(year)), m_onViewLearner(std::move(onViewLearner)),
      m_cards(new QBoxLayout(QBoxLayout::TopToBottom, this)) {
    setObjectName(QStringLiteral("termCompletion"));
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(12);
    // Built once from the empty m_data, so the view has content before the first setData.
    rebuild();
}

TermCompletionView::Status TermCompletionView::statusOf(const Json &status) {
    // A value that is not a string becomes a null QString, which matches none of the cases and
    // ends as "Not Started", just like an unknown word.
    const QString s = status.is_string() ? status.get<QString>() : QString();
    if (s == QLatin1String("completed"))
        return {QStringLiteral("Complete"), QStringLiteral("check_circle"), QColor(0x4CAF50)};
    if (s == QLatin1String("almost_complete"))
        return {QStringLiteral("Almost Done"), QStringLiteral("schedule"), QColor(0x2196F3)};
    if (s == QLatin1String("in_progress"))
        return {QStringLiteral("In Progress"), QStringLiteral("pending"), QColor(0xFF9800)};
    return {QStringLiteral("Not Started"), QStringLiteral("info_outline"), QColor(0x9E9E9E)};
}

void TermCompletionView::setData(const Json &termCompletionStats) {
    if (DashboardParts::takeData(termCompletionStats, m_data, m_built))
        rebuild();
}

void TermCompletionView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Side by side from 900 pixels of window width.
    const bool side = window()->width() >= 900;
    // Work is done only when the limit is crossed: going from 899 to 900 pixels turns the row on,
    // going from 900 to 1400 touches nothing.
    if (side != m_side) {
        m_side = side;
        m_cards->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // Side by side the cards line up at the top: a shorter card (no "Tap to view details")
        // made while the window was narrow would otherwise sit lower than its neighbours.
        for (int i = 0; i < m_cards->count(); ++i)
            if (QWidget *card = m_cards->itemAt(i)->widget(); card && card->objectName() == QLatin1String("termCard"))
                m_cards->setAlignment(card, side ? Qt::AlignTop : Qt::Alignment());
    }
}

void TermCompletionView::rebuild() {
    m_built = true;
    // The old cards have to leave the layout first, or the new ones would be added after them.
    LayoutReset::clear(m_cards);
    const Json &terms = SectionValues::listAt(m_data, "terms");
    if (terms.empty()) {
        auto *empty = new QWidget(this);
        auto *row = new QHBoxLayout(empty);
        row->addWidget(MaterialIcons::label(DashboardParts::icon("info_outline"), 22, QColor(0x9E9E9E), empty));
        row->addWidget(DashboardParts::text(QStringLiteral("No term completion data available for this year"), empty,
                                            QStringLiteral("color: #757575;"), QStringLiteral("noTermData")),
                       1);
        m_cards->addWidget(empty);
        return;
    }
    // An entry that is not an object still gets a card, made from an empty object. The equal
    // stretch of 1 shares the width evenly between cards that stand side by side.
    for (const Json &term : terms)
        m_cards->addWidget(termCard(term.is_object() ? term : Json::object()), 1, m_side ? Qt::AlignTop : Qt::Alignment());
}

QWidget *TermCompletionView::termCard(const Json &term) {
    using SectionValues::realAt;
    const QString name = SectionValues::textAt(term, "term", QStringLiteral("Unknown"));
    const Status status = statusOf(SectionValues::at(term, "status"));
    const double percent = realAt(term, "completion_percentage");
    const double incomplete = realAt(term, "learners_with_incomplete_count");
    // The count alone decides whether the card opens anything, not the status: a term marked
    // "completed" with 3 incomplete learners can still be tapped and its banner reads "3
    // incomplete".
    const bool tappable = incomplete > 0;
    // The click comes long after this call, when m_data may have been replaced, and the reference
    // may be to a temporary made in rebuild. The handler therefore keeps its own copy.
    const Json termCopy = term;
    auto *card = DashboardParts::tapRow(this, QStringLiteral("termCard"), name + QStringLiteral(": ") + status.label, true,
                                        tappable ? std::function<void()>([this, name, termCopy] {
                                            // The year is asked for at the click, not when the
                                            // card is built, so the dialog gets the one that is
                                            // current then. Without a year function it gets an
                                            // empty string.
                                            const QString year = m_year ? m_year() : QString();
                                            fireAndForget(TermCompletionDialog::open(name, termCopy, year, m_onViewLearner),
                                                          QStringLiteral("term completion"));
                                        })
                                                 : nullptr);
    if (!tappable) // a complete term opens nothing: not a control, for the keyboard or the pointer
        DashboardParts::leadsNowhere(card);
    card->setProperty("tappable", tappable);
    card->setStyleSheet(QStringLiteral("QPushButton#termCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"
                                       "QPushButton#termCard:focus { border: 2px solid #1976D2; }"));
    // A widget accepts only one layout, so the one that came with the card must go before the new
    // column can be installed.
    delete card->layout();
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(12, 10, 12, 10);
    auto *head = new QHBoxLayout;
    head->addWidget(DashboardParts::passive(MaterialIcons::label(DashboardParts::icon("calendar_today"), 18, QColor(0x388E3C), card)));
    head->addWidget(DashboardParts::passive(DashboardParts::text(name, card, QStringLiteral("font-weight: 700; color: #212121;"), QStringLiteral("termName"))), 1);
    head->addWidget(DashboardParts::passive(MaterialIcons::label(MaterialIcons::byName(status.icon), 16, status.color, card)));
    // The chip's and the banner's words in a shade of their colour that reads on its tint (the
    // plain colours gave 1.95 to 3.6:1).
    head->addWidget(DashboardParts::passive(DashboardParts::badge(status.label, KitColors::withAlpha(status.color, 0.12),
                                                                  DashboardParts::ink(status.color), card, QStringLiteral("statusChip"))));
    v->addLayout(head);
    // The ring takes a fraction and the text a percentage: 75 is passed as 0.75 for the arc and
    // unscaled for the words in the centre.
    auto *ring = new DashboardRing(percent / 100.0, status.color, SectionValues::wholePercent(percent), card, 84);
    // The ring lies on top of the button, so the mouse has to pass through it for a click there to
    // reach the card.
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->addWidget(ring, 0, Qt::AlignHCenter);
    // A term without subjects shows none of the count rows; the teachers' row also needs a teacher
    // count above zero.
    if (SectionValues::wholeAt(term, "total_subjects") > 0) {
        // The value's object name is made from its label, as in "stat_Learners", so changing a
        // label changes the name by which the value can be found.
        const auto statRow = [&](const QString &label, const QString &value, const char *icon) {
            auto *row = new QHBoxLayout;
            row->addWidget(DashboardParts::passive(MaterialIcons::label(DashboardParts::icon(icon), 16, QColor(0x757575), card)));
            row->addWidget(DashboardParts::passive(DashboardParts::text(label, card, QStringLiteral("color: #757575;"))), 1);
            row->addWidget(DashboardParts::passive(DashboardParts::text(value, card, QStringLiteral("font-weight: 700; color: #212121;"),
                                                                        QStringLiteral("stat_") + label)));
            v->addLayout(row);
        };
        statRow(QStringLiteral("Learners"), SectionValues::textAt(term, "total_learners", QStringLiteral("0")), "people");
        statRow(QStringLiteral("Subjects"), SectionValues::textAt(term, "total_subjects", QStringLiteral("0")), "book");
        if (realAt(term, "teacher_count") > 0)
            statRow(QStringLiteral("Teachers"), SectionValues::textAt(term, "teacher_count", QStringLiteral("0")), "school");
    }
    // The banner's colour follows the incomplete count and not status.color, so chip and banner
    // can have different colours.
    const QColor tone = tappable ? QColor(0xF57C00) : QColor(0x388E3C);
    // One text serves both the visible banner and the card's spoken name, which keeps the two in
    // step.
    const QString bannerText =
        tappable ? SectionValues::textAt(term, "learners_with_incomplete_count", QStringLiteral("0")) + QStringLiteral(" incomplete")
                 : QStringLiteral("All complete");
    // A reader says the card's name only: the ring's painted figure and the banner go into it.
    card->setAccessibleName(name + QStringLiteral(": ") + status.label + QStringLiteral(", ") + ring->centreText() +
                            QStringLiteral(" complete, ") + bannerText);
    auto *banner = DashboardParts::passive(DashboardParts::text(
        bannerText,
        card, QStringLiteral("background: %1; color: %2; border-radius: 6px; padding: 6px; font-weight: 600;")
                  .arg(KitColors::css(KitColors::withAlpha(tone, 0.12)), DashboardParts::ink(tone).name()),
        QStringLiteral("termBanner")));
    v->addWidget(banner);
    if (tappable)
        v->addWidget(DashboardParts::passive(DashboardParts::text(QStringLiteral("Tap to view details"), card,
                                                                  QStringLiteral("font-size: 11px; font-style: italic; color: #757575;"))));
    // A push button takes its size hint from its own text and icon and ignores a layout inside it.
    // The height is therefore set by hand, once the last row is in the column.
    card->setMinimumHeight(v->sizeHint().height());
    return card;
}
