/*
 * Shows the entries of the shared capture state as a row of painted cards and reports presses on
 * them. The model reads texts and selection from the state on demand but keeps its own copy of the
 * completion fractions; the delegate gets everything it paints through the model's roles. Nothing
 * here watches the state, so whoever changes it must call the model's reload() or
 * refreshCompletion(), or the bar's reload(). A press changes nothing by itself: it leaves as a
 * signal with the entry's row.
 */
#include "views/marks/marks_criteria_bar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "models/marks/mark_rules.h"
#include "views/marks/marks_texts.h"
#include "widgets/text/kit_text.h"

namespace marks_criteria_bar_detail {
// sizeHint() and paint() both take their fonts from these two helpers, so the width measured for a
// card fits the text later drawn on it.
QFont titleFont(const QFont &base) {
    QFont f = base;
    f.setWeight(QFont::DemiBold);
    return f;
}
QFont smallFont(const QFont &base) {
    QFont f = base;
    f.setPixelSize(11);
    return f;
}
} // namespace marks_criteria_bar_detail

MarksCriteriaModel::MarksCriteriaModel(MarksCaptureState &state, QObject *parent) : QAbstractListModel(parent), m_state(state) {}

// The cached list decides rowCount(), so it is rebuilt between the begin and end calls; changing
// it outside a reset would leave the view with rows it was not told about.
void MarksCriteriaModel::reload() {
    beginResetModel();
    m_completion.clear();
    for (const CriterionItem &e : m_state.entries())
        m_completion << m_state.completion(e);
    endResetModel();
}

// An index outside the cache or the entries is ignored, since the two can differ in length until
// the next reload().
void MarksCriteriaModel::refreshCompletion(int entry) {
    if (entry < 0 || entry >= m_completion.size() || entry >= m_state.entries().size())
        return;
    const double f = m_state.completion(m_state.entries()[entry]);
    // An unchanged fraction sends no signal, so replacing one mark by another, which leaves the
    // share of marked learners as it was, costs no repaint.
    if (f == m_completion[entry])
        return;
    m_completion[entry] = f;
    // No list of roles is given, which tells the view that all of them may have changed; the
    // spoken description also contains the percentage.
    emit dataChanged(index(entry), index(entry));
}

QString MarksCriteriaModel::completionText(int entry) const {
    return entry < 0 || entry >= m_completion.size() ? QString() : MarkRules::completionText(m_completion[entry]);
}

// A flat list has no children, so a valid parent gives 0. The count comes from the cache, not from
// the state, and so changes only inside a reset.
int MarksCriteriaModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_completion.size()); }

QVariant MarksCriteriaModel::data(const QModelIndex &index, int role) const {
    const int i = index.row();
    // The state may have lost entries since the last reload(), so the row is checked against both
    // lists before either is read.
    if (!index.isValid() || i >= m_completion.size() || i >= m_state.entries().size())
        return {};
    const CriterionItem &e = m_state.entries()[i];
    switch (role) {
    case Qt::DisplayRole:
        return e.description();
    case Qt::AccessibleTextRole:
        return MarksTexts::taskName(e.description());
    case Qt::ToolTipRole: // the card cuts a long name with "…"
        return e.description().trimmed().isEmpty() ? QString() : KitText::plainToolTip(e.description());
    case WeightingRole:
        return MarkRules::weightingPercent(e.weighting());
    case CompletionRole:
        return m_completion[i];
    case SelectedRole:
        return i == m_state.selectedCriterion;
    case Qt::AccessibleDescriptionRole: {
        const QString weighting = MarkRules::weightingPercent(e.weighting());
        // Spoken in the order weighting, completion, selection. An entry without a weighting
        // starts at the completion, for example "66% complete, selected".
        QString d = completionText(i) + QStringLiteral(" complete");
        if (!weighting.isEmpty())
            d = QStringLiteral("Weighting ") + weighting + QStringLiteral(", ") + d;
        if (i == m_state.selectedCriterion)
            d += QStringLiteral(", selected");
        return d;
    }
    default:
        return {};
    }
}

Qt::ItemFlags MarksCriteriaModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// A blue dark enough for the white words and percentage on it to read at 4.5:1 or better (the
// lighter one read at 3.7:1).
QColor MarksCriteriaDelegate::selectedFill() { return QColor(0x15, 0x65, 0xC0); }

// Must add up the same distances paint() uses: 8 between title and weighting, 16 for the two side
// insets and kGap after the card. A title of 150 with a weighting of 30 gives 188 + 16 + 6 = 210;
// a title of 60 without one gives 76, raised to 120, so 126.
QSize MarksCriteriaDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    using namespace marks_criteria_bar_detail;
    const QString weighting = index.data(MarksCriteriaModel::WeightingRole).toString();
    const int top = QFontMetrics(titleFont(option.font)).horizontalAdvance(index.data().toString()) +
                    (weighting.isEmpty() ? 0 : 8 + QFontMetrics(smallFont(option.font)).horizontalAdvance(weighting));
    return {std::max(120, top + 16) + kGap, kCardHeight};
}

void MarksCriteriaDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    using namespace marks_criteria_bar_detail;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool selected = index.data(MarksCriteriaModel::SelectedRole).toBool();
    const bool focus = option.state & QStyle::State_HasFocus;
    // The item's rectangle includes the trailing gap that sizeHint() added; taking it off on the
    // right keeps neighbouring cards apart.
    const QRect card = option.rect.adjusted(0, 0, -kGap, 0);
    QPainterPath path;
    // A pen 2 wide reaches 1 pixel outside its path, so the path is inset by 1 to keep the focus
    // outline inside the card.
    path.addRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), 8, 8);
    p->fillPath(path, selected ? selectedFill() : QColor(Qt::white));
    // Focus is tested first, so a selected card that holds the keyboard still gets an outline;
    // selected without focus it has none.
    if (focus)
        p->strokePath(path, QPen(selected ? QColor(0x21, 0x21, 0x21) : QColor(0x61, 0x61, 0x61), 2));
    else if (!selected)
        p->strokePath(path, QPen(QColor(0xBD, 0xBD, 0xBD), 1));
    const QColor ink = selected ? QColor(Qt::white) : QColor(0x21, 0x21, 0x21);
    const QFont title = titleFont(option.font), small = smallFont(option.font);
    const QFontMetrics tm(title), sm(small);
    const QRect inner = card.adjusted(8, 4, -8, -4);
    // Two rows, centred: the description and weighting, then the bar and its percentage.
    const int barHeight = std::max(sm.height(), 4);
    // With an inner height of 56, a title row of 16 and a bar row of 14, the content is 32 high
    // and starts 12 below the inner top.
    const int top = inner.top() + (inner.height() - (tm.height() + 2 + barHeight)) / 2;
    p->setPen(ink);
    int titleWidth = inner.width();
    const QString weighting = index.data(MarksCriteriaModel::WeightingRole).toString();
    if (!weighting.isEmpty()) {
        const int w = sm.horizontalAdvance(weighting);
        p->setFont(small);
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 to end the text
        // exactly at the inner edge.
        p->drawText(QRect(inner.right() - w + 1, top, w, tm.height()), Qt::AlignRight | Qt::AlignVCenter, weighting);
        titleWidth -= w + 8;
    }
    p->setFont(title);
    p->drawText(QRect(inner.left(), top, titleWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data().toString(), Qt::ElideRight, titleWidth));
    const int barRow = top + tm.height() + 2;
    // The bar is 4 high and centred on the percentage beside it: in a row of 14 it starts 5 down.
    const QRect bar(inner.left(), barRow + (barHeight - 4) / 2, 40, 4);
    p->fillRect(bar, QColor(0xE0, 0xE0, 0xE0));
    const double f = index.data(MarksCriteriaModel::CompletionRole).toDouble();
    const QColor chunk = selected ? QColor(Qt::white) : f >= 1 ? QColor(0x43, 0xA0, 0x47) : QColor(0xFF, 0xB3, 0x00);
    // Clamped so the fill stays within the 40-pixel track; 0.66 fills 26.4, a fraction that QRectF
    // keeps.
    p->fillRect(QRectF(bar.left(), bar.top(), 40 * std::clamp(f, 0.0, 1.0), 4), chunk);
    p->setFont(small);
    // Starts 6 pixels after the bar and runs to the inner edge; the width stops at 0 on a card too
    // narrow for it.
    p->drawText(QRect(bar.right() + 7, barRow, std::max(0, inner.right() - bar.right() - 6), barHeight), Qt::AlignLeft | Qt::AlignVCenter,
                MarkRules::completionText(f));
    p->restore();
}

// The model keeps a reference to the state, not a copy, so the state must outlive the bar.
MarksCriteriaBar::MarksCriteriaBar(MarksCaptureState &state, QWidget *parent) : QListView(parent) {
    setObjectName(QStringLiteral("marksCriteriaBar"));
    setAccessibleName(QStringLiteral("Criteria"));
    m_model = new MarksCriteriaModel(state, this);
    setModel(m_model);
    setItemDelegate(new MarksCriteriaDelegate(this));
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The blue card follows selectedCriterion in the state, so the view's own selection is off;
    // the current index still moves with the arrow keys.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setFixedHeight(76);
    setCursor(Qt::PointingHandCursor);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The cards stand on the page's own background.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &i) { emit entryPressed(i.row()); });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A request that lands on no card, as the menu key's may, falls back to the current card;
        // without one nothing is emitted.
        QModelIndex i = indexAt(pos);
        if (!i.isValid())
            i = currentIndex();
        if (i.isValid())
            emit optionsRequested(i.row());
    });
}

void MarksCriteriaBar::reload() {
    // Has to be read before the model's reset clears it. It is restored by row number, so after an
    // insertion above it the same row can hold another entry, and it is dropped when the list has
    // become too short.
    const int current = currentIndex().row();
    m_model->reload();
    if (current >= 0 && current < m_model->rowCount())
        setCurrentIndex(m_model->index(current));
}

void MarksCriteriaBar::keyPressEvent(QKeyEvent *event) {
    const int k = event->key();
    // These keys are taken before the base class sees them. Arrows, and these keys when there is
    // no current card, go on to QListView.
    if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) && currentIndex().isValid()) {
        emit entryPressed(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
