/*
 * Draws the card that floats under the learner field, showing one of three boxes or nothing. The
 * constructor builds all the boxes once; render then picks one from the search's state, hides the
 * others and sets the card's height. The width and position belong to the owner, which must place
 * the card again after each render. A clicked row leaves as `chosen` with its index in the
 * suggestions last rendered.
 */
#include "widgets/input/learner_suggestion_overlay.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/input/k_small_spinner.h"
#include "widgets/input/person_list_view.h"
#include "widgets/input/person_rows.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace learner_suggestion_overlay_detail {
constexpr int kLoadingMaxHeight = 100;
constexpr int kListMaxHeight = 400;
// Border and background only, without a selector: each box wraps it in its own id, so the style
// does not spread to the widgets inside.
const QString kBoxStyle = QStringLiteral("background: white; border: 1px solid #E0E0E0; border-radius: 8px;");
} // namespace learner_suggestion_overlay_detail

LearnerSuggestionOverlay::LearnerSuggestionOverlay(QWidget *window) : QFrame(window) {
    using namespace learner_suggestion_overlay_detail;
    setObjectName(QStringLiteral("learnerSuggestionOverlay"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    m_loadingBox = new QWidget(this);
    m_loadingBox->setObjectName(QStringLiteral("overlayLoading"));
    m_loadingBox->setAttribute(Qt::WA_StyledBackground);
    m_loadingBox->setStyleSheet(QStringLiteral("#overlayLoading {") + kBoxStyle + QLatin1Char('}'));
    m_loadingBox->setMaximumHeight(kLoadingMaxHeight);
    auto *ll = new QHBoxLayout(m_loadingBox);
    ll->setContentsMargins(16, 16, 16, 16);
    ll->addWidget(new KSmallSpinner(16, KitColors::primary, m_loadingBox));
    auto *searching = new QLabel(QStringLiteral("Searching learners..."), m_loadingBox);
    searching->setStyleSheet(QStringLiteral("border: none; background: transparent;"));
    ll->addWidget(searching, 1);
    root->addWidget(m_loadingBox);

    m_failedBox = new QWidget(this);
    m_failedBox->setObjectName(QStringLiteral("overlayFailed"));
    m_failedBox->setAttribute(Qt::WA_StyledBackground);
    m_failedBox->setStyleSheet(QStringLiteral("#overlayFailed {") + kBoxStyle + QLatin1Char('}'));
    auto *fl = new QHBoxLayout(m_failedBox);
    fl->setContentsMargins(16, 12, 16, 12);
    fl->addWidget(MaterialIcons::label(0xe001, 18, KitColors::red, m_failedBox)); // error_outline
    m_failedText = KitText::plainLabel(QStringLiteral("Failed to load learners"), m_failedBox);
    m_failedText->setObjectName(QStringLiteral("overlayFailedText"));
    KTextStyle{QString(), KitColors::red, 13, 500}.applyTo(m_failedText);
    fl->addWidget(m_failedText, 1);
    root->addWidget(m_failedBox);

    m_listBox = new QWidget(this);
    m_listBox->setObjectName(QStringLiteral("overlayList"));
    m_listBox->setAttribute(Qt::WA_StyledBackground);
    m_listBox->setStyleSheet(QStringLiteral("#overlayList {") + kBoxStyle + QLatin1Char('}'));
    auto *bl = new QVBoxLayout(m_listBox);
    bl->setContentsMargins(1, 1, 1, 1);
    bl->setSpacing(0);
    auto *headerRow = new QWidget(m_listBox);
    auto *hl = new QHBoxLayout(headerRow);
    hl->setContentsMargins(12, 8, 12, 8);
    hl->addWidget(MaterialIcons::label(0xe7fb, 18, KitColors::primary, headerRow));
    m_header = KitText::plainLabel(QString(), headerRow);
    m_header->setObjectName(QStringLiteral("overlayHeader"));
    KTextStyle{QString(), KitColors::primary, 13, 600}.applyTo(m_header);
    hl->addWidget(m_header, 1);
    bl->addWidget(headerRow);
    auto *divider = new QFrame(m_listBox);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E0E0E0; border: none;"));
    bl->addWidget(divider);
    m_list = new PersonListView(m_listBox);
    m_list->setObjectName(QStringLiteral("overlaySuggestions"));
    bl->addWidget(m_list, 1);
    root->addWidget(m_listBox);
    // Passed on unchanged, because rows are built one for each suggestion and in the same order.
    connect(m_list, &PersonListView::rowClicked, this, &LearnerSuggestionOverlay::chosen);
    // Starts in the empty state, with all boxes hidden and height 0, so nothing shows before the
    // first real render.
    render(false, {});
}

QString LearnerSuggestionOverlay::headerText() const { return m_header->text(); }
QString LearnerSuggestionOverlay::failedText() const { return m_failedText->text(); }

// Loading wins over everything else, then a failure with nothing to list, then the empty state,
// then the list. Each path hides the boxes it does not use, since any state can follow any other.
void LearnerSuggestionOverlay::render(bool loading, const QList<LearnersModal> &suggestions, bool failed) {
    using namespace learner_suggestion_overlay_detail;
    if (loading) {
        m_state = QStringLiteral("loading");
        m_listBox->hide();
        m_failedBox->hide();
        m_loadingBox->show();
        // Only the height changes, here and in the other states; the owner has already set the
        // width.
        resize(width(), qMin(kLoadingMaxHeight, m_loadingBox->sizeHint().height()));
        return;
    }
    m_loadingBox->hide();
    // A failure that comes with suggestions still lists them; the error box is for when there is
    // nothing else to show.
    if (failed && suggestions.isEmpty()) {
        m_state = QStringLiteral("failed");
        m_listBox->hide();
        m_failedBox->show();
        resize(width(), m_failedBox->sizeHint().height());
        return;
    }
    m_failedBox->hide();
    if (suggestions.isEmpty()) {
        m_state = QStringLiteral("empty");
        m_listBox->hide();
        // Height 0 is the sign by which the owner's placeOverlay hides the card.
        resize(width(), 0);
        return;
    }
    m_state = QStringLiteral("list");
    m_header->setText(PersonRows::foundText(int(suggestions.size()), QStringLiteral("learner")));
    QList<KPersonRow> rows;
    rows.reserve(suggestions.size());
    // The flag is true for the last row only.
    for (int i = 0; i < suggestions.size(); ++i)
        rows.append(PersonRows::learnerSuggestion(suggestions[i], i == suggestions.size() - 1));
    m_list->setRows(rows);
    m_listBox->show();
    // As tall as the rows need, at most 400.
    int h = 2 + m_header->parentWidget()->sizeHint().height() + 1;
    // The sum starts with 2 for the box's top and bottom margins, the header row, and 1 for the
    // divider. With a header of 34 and rows of 60 it starts at 37, reaches 397 after six rows and
    // 457 after seven, and stops. However long the list, no more rows are measured than it takes
    // to reach the limit.
    for (int i = 0; i < rows.size() && h < kListMaxHeight; ++i)
        h += m_list->sizeHintForRow(i);
    // Cuts the overshoot of the last measured row, 457 to 400 in that case; the remaining rows are
    // reached by scrolling.
    resize(width(), qMin(kListMaxHeight, h));
}
