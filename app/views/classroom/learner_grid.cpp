#include "views/classroom/learner_grid.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "controllers/classroom/class_card_rules.h"
#include "controllers/classroom/learner_status.h"

namespace learner_grid_detail {
QString initialsOf(const LearnersModal &l) {
    const QString mine = ClassCardRules::learnerInitials(l);
    if (!mine.isEmpty())
        return mine;
    const QStringList parts = l.fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString out;
    for (int i = 0; i < parts.size() && i < 2; ++i)
        out += parts[i].at(0);
    return out.isEmpty() ? QStringLiteral("?") : out.toUpper();
}

// An antialiased shape drawn once into a picture and copied from then on: a screen of cards
// paints dozens of the same frames and circles at every update. `draw` paints into `area`'s
// size with its top left at the origin.
template <class Draw>
void drawCached(QPainter *p, const QRect &area, const QString &key, Draw draw) {
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QString fullKey = key + QLatin1Char('@') + QString::number(dpr);
    QPixmap picture;
    if (!QPixmapCache::find(fullKey, &picture)) {
        picture = QPixmap((QSizeF(area.size()) * dpr).toSize());
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter q(&picture);
        q.setRenderHint(QPainter::Antialiasing);
        draw(q);
        q.end();
        QPixmapCache::insert(fullKey, picture);
    }
    p->drawPixmap(area.topLeft(), picture);
}

void drawBadge(QPainter *p, const QRect &r, quint32 argb) {
    drawCached(p, r.adjusted(-2, -2, 2, 2), QStringLiteral("learnerBadge:%1:%2").arg(argb).arg(r.width()), [&](QPainter &q) {
        q.setPen(QPen(Qt::white, 2));
        q.setBrush(QColor::fromRgba(argb));
        q.drawEllipse(r.translated(2 - r.left(), 2 - r.top()));
    });
}

void drawCaptioned(QPainter *p, const QRect &r, const QString &caption, const QString &value) {
    QFont f = p->font();
    f.setPointSize(8);
    p->setFont(f);
    p->setPen(QColor(0x61, 0x61, 0x61));
    p->drawText(r.adjusted(0, 0, 0, -r.height() / 2), Qt::AlignLeft | Qt::AlignBottom, caption);
    f.setPointSize(11);
    p->setFont(f);
    const QString shown = p->fontMetrics().elidedText(value, Qt::ElideRight, r.width());
    p->drawText(r.adjusted(0, r.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, shown);
}
} // namespace learner_grid_detail

// ---- model ------------------------------------------------------------------------------------

LearnerGridModel::LearnerGridModel(QObject *parent) : QAbstractListModel(parent) {}

void LearnerGridModel::setLearners(const QList<LearnersModal> &learners) {
    beginResetModel();
    m_pages.clear();
    m_ends.clear();
    if (!learners.isEmpty()) {
        m_pages << learners;
        m_ends << int(learners.size());
    }
    endResetModel();
}

void LearnerGridModel::appendLearners(QList<LearnersModal> more) {
    if (more.isEmpty())
        return;
    const int count = rowCount();
    beginInsertRows({}, count, count + int(more.size()) - 1);
    m_ends << count + int(more.size());
    m_pages << std::move(more);
    endInsertRows();
}

const LearnersModal &LearnerGridModel::at(int row) const {
    const qsizetype page = std::upper_bound(m_ends.cbegin(), m_ends.cend(), row) - m_ends.cbegin();
    return m_pages[page][row - (page == 0 ? 0 : m_ends[page - 1])];
}

QList<LearnersModal> LearnerGridModel::rows() const {
    if (m_pages.size() == 1)
        return m_pages.first();
    QList<LearnersModal> all;
    all.reserve(rowCount());
    for (const QList<LearnersModal> &page : m_pages)
        all.append(page);
    return all;
}

bool LearnerGridModel::isSelected(int row) const {
    return m_isSelected && row >= 0 && row < rowCount() && m_isSelected(at(row));
}

void LearnerGridModel::refreshSelection() {
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1));
}

int LearnerGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || m_ends.isEmpty() ? 0 : m_ends.last();
}

QVariant LearnerGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const LearnersModal &l = at(index.row());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return (l.fullName.isEmpty() ? QStringLiteral("Unknown Learner") : l.fullName) + QStringLiteral(", ") +
               LearnerStatusOps::getLearnerStatusText(l) + (isSelected(index.row()) ? QStringLiteral(", selected") : QString());
    return {};
}

// ---- delegate ---------------------------------------------------------------------------------

LearnerCardDelegate::LearnerCardDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void LearnerCardDelegate::setUnknownName(const QString &cardName, const QString &rowName) {
    m_unknownCard = cardName;
    m_unknownRow = rowName;
}

QSize LearnerCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    if (m_rows)
        return {qMax(300, option.rect.width()), kRowHeight};
    return {kCardWidth, kCardHeight};
}

void LearnerCardDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const LearnerGridModel *>(index.model());
    if (!model)
        return;
    const LearnersModal &l = model->at(index.row());
    const bool selected = model->isSelected(index.row());
    const quint32 badge = LearnerStatusOps::badgeColor(l);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(4, 4, -4, -4);
    QColor border = m_rows ? QColor(Qt::transparent) : QColor(0xF2, 0xF2, 0xF2);
    if (!selected && m_unselectedColor.isValid())
        border = m_unselectedColor;
    if (selected)
        border = m_selectedColor ? m_selectedColor(l) : QColor(0x5C, 0xB7, 0x5C);
    const int penWidth = selected || m_unselectedColor.isValid() ? 4 : 1;
    learner_grid_detail::drawCached(p, r.adjusted(-3, -3, 3, 3),
                                    QStringLiteral("learnerCard:%1:%2:%3x%4").arg(border.rgba()).arg(penWidth).arg(r.width()).arg(r.height()),
                                    [&](QPainter &q) {
                                        q.setPen(QPen(border, penWidth));
                                        q.setBrush(Qt::white);
                                        q.drawRoundedRect(r.translated(3 - r.left(), 3 - r.top()), 5, 5);
                                    });
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(QColor(0x22, 0x22, 0x22), 1, Qt::DashLine));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(r.adjusted(2, 2, -2, -2), 4, 4);
    }
    if (m_rows) {
        const QRect inner = r.adjusted(12, 8, -36, -8);
        const int unit = inner.width() / 12;
        learner_grid_detail::drawCaptioned(p, QRect(inner.left(), inner.top(), unit, inner.height()), QStringLiteral("Nr"),
                                           QString::number(index.row() + 1));
        learner_grid_detail::drawCaptioned(p, QRect(inner.left() + unit, inner.top(), unit * 8, inner.height()),
                                           QStringLiteral("Name"), l.fullName.isEmpty() ? m_unknownRow : l.fullName);
        learner_grid_detail::drawCaptioned(p, QRect(inner.left() + unit * 9, inner.top(), unit * 3, inner.height()),
                                           QStringLiteral("Student Code"),
                                           l.toelatingsnommer.isEmpty() ? m_unknownRow : l.toelatingsnommer);
        learner_grid_detail::drawBadge(p, QRect(r.right() - 8 - 18, r.top() + 8, 18, 18), badge);
    } else {
        const QRect photo(r.left() + (r.width() - 84) / 2, r.top() + 14, 84, 84);
        learner_grid_detail::drawCached(p, photo, QStringLiteral("learnerPhoto:%1").arg(photo.width()), [&](QPainter &q) {
            q.setPen(Qt::NoPen);
            q.setBrush(QColor(0x60, 0xA5, 0xFA));
            q.drawEllipse(photo.translated(-photo.left(), -photo.top()));
        });
        QFont f = p->font();
        f.setPointSize(20);
        f.setBold(true);
        p->setFont(f);
        p->setPen(Qt::white);
        p->drawText(photo, Qt::AlignCenter, learner_grid_detail::initialsOf(l));
        f.setPointSize(8);
        f.setBold(false);
        p->setFont(f);
        p->setPen(QColor(0x61, 0x61, 0x61));
        const QRect nameBox(r.left() + 8, photo.bottom() + 8, r.width() - 16, 16);
        p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Name"));
        f.setPointSize(10);
        p->setFont(f);
        p->setPen(QColor(0x21, 0x21, 0x21));
        const QString name = l.fullName.isEmpty() ? m_unknownCard : l.fullName;
        p->drawText(nameBox.translated(0, 16), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(name, Qt::ElideRight, nameBox.width()));
        learner_grid_detail::drawBadge(p, QRect(r.right() - 8 - 18, r.top() + 8, 18, 18), badge);
    }
    p->restore();
}

// ---- scroll bar -------------------------------------------------------------------------------

LearnerScrollBar::Look LearnerScrollBar::look() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const auto rect = [&](QStyle::SubControl sc) { return style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, this); };
    return {rect(QStyle::SC_ScrollBarSlider), rect(QStyle::SC_ScrollBarSubPage), rect(QStyle::SC_ScrollBarAddPage),
            value() == minimum(), value() == maximum(), minimum() == maximum()};
}

void LearnerScrollBar::sliderChange(SliderChange change) {
    if (change == SliderRangeChange && m_painted && *m_painted == look())
        return; // what is on screen is still right
    QScrollBar::sliderChange(change);
}

void LearnerScrollBar::paintEvent(QPaintEvent *e) {
    QScrollBar::paintEvent(e);
    m_painted = look();
}

// ---- view -------------------------------------------------------------------------------------

LearnerGridView::LearnerGridView(QWidget *parent)
    : QListView(parent), m_model(new LearnerGridModel(this)), m_delegate(new LearnerCardDelegate(this)), m_hold(new QTimer(this)) {
    setVerticalScrollBar(new LearnerScrollBar);
    setModel(m_model);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Learners"));
    setAccessibleDescription(QStringLiteral("Space selects a learner, Enter opens the learner's options"));
    setMouseTracking(false);
    setFrameShape(QFrame::NoFrame);
    setSpacing(8);
    setRows(false);
    m_hold->setSingleShot(true);
    m_hold->setInterval(kLongPressMs);
    connect(m_hold, &QTimer::timeout, this, [this] {
        m_holdFired = true;
        if (m_pressedRow >= 0)
            Q_EMIT longPressed(m_pressedRow);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (verticalScrollBar()->maximum() - v < 300)
            Q_EMIT nearEnd();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_addedAfter = -1;
        if (m_fit)
            fitToContent();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { if (m_fit) fitToContent(); });
}

void LearnerGridView::setRows(bool rows) {
    m_delegate->setRows(rows);
    applyLayout();
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    if (m_fit)
        fitToContent();
    doItemsLayout();
}

// Cards are placed exactly where the icon mode places them: a spacing from the top left, one card
// plus one spacing apart, a line ending while a spacing is left at the right, and a spacing below
// the last line. The icon mode makes an item for every row and a spatial index of them all again
// each time a page is added; the list mode on a grid of cells only steps through the rows. Each
// cell is a card plus a spacing, the card at its bottom right (visualRect); a spacing kept free at
// the right of the viewport wraps the lines where the icon mode does, and the contents are made a
// spacing taller after each layout. A view too narrow for one cell keeps the icon mode.
bool LearnerGridView::wantsCells() const {
    if (m_delegate->rows())
        return false;
    const int scrollBar = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded
                              ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar())
                              : 0;
    const int width = maximumViewportSize().width() + viewportMargins().right() - scrollBar;
    return width - spacing() > LearnerCardDelegate::kCardWidth + spacing();
}

void LearnerGridView::applyLayout() {
    const bool rows = m_delegate->rows();
    m_cells = wantsCells();
    const int s = spacing();
    setViewMode(rows || m_cells ? QListView::ListMode : QListView::IconMode);
    setFlow(rows ? QListView::TopToBottom : QListView::LeftToRight);
    setWrapping(!rows);
    setGridSize(m_cells ? QSize(LearnerCardDelegate::kCardWidth + s, LearnerCardDelegate::kCardHeight + s) : QSize());
    setViewportMargins(0, 0, m_cells ? s : 0, 0);
    // The strip right of the viewport shows the viewport's colour, as the icon mode's viewport did.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(m_cells);
    if (m_cells)
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    else
        resetVerticalScrollMode();
}

QRect LearnerGridView::visualRect(const QModelIndex &index) const {
    const QRect r = QListView::visualRect(index);
    if (!m_cells || !r.isValid())
        return r;
    return {r.topLeft() + QPoint(spacing(), spacing()), QSize(LearnerCardDelegate::kCardWidth, LearnerCardDelegate::kCardHeight)};
}

QModelIndex LearnerGridView::indexAt(const QPoint &point) const {
    const QModelIndex i = QListView::indexAt(point);
    return !m_cells || (i.isValid() && visualRect(i).contains(point)) ? i : QModelIndex();
}

void LearnerGridView::updateGeometries() {
    if (m_padContents) {
        m_padContents = false;
        const QSize size = contentsSize();
        if (m_model->rowCount() > 0 && !size.isEmpty())
            resizeContents(size.width(), size.height() + spacing());
    }
    QListView::updateGeometries();
}

void LearnerGridView::setFitContent(bool fit) {
    m_fit = fit;
    setVerticalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (fit)
        fitToContent();
}

void LearnerGridView::fitToContent() {
    const int n = m_model->rowCount();
    const int width = qMax(1, viewport()->width() + viewportMargins().right());
    int height;
    if (m_delegate->rows()) {
        height = n * (LearnerCardDelegate::kRowHeight + 2 * spacing());
    } else {
        const int perRow = qMax(1, width / (LearnerCardDelegate::kCardWidth + 2 * spacing()));
        height = ((n + perRow - 1) / perRow) * (LearnerCardDelegate::kCardHeight + 2 * spacing());
    }
    setFixedHeight(qMax(40, height + 8));
}

void LearnerGridView::mousePressEvent(QMouseEvent *e) {
    const QModelIndex i = indexAt(e->position().toPoint());
    m_pressedRow = i.isValid() ? i.row() : -1;
    m_holdFired = false;
    if (m_pressedRow >= 0 && e->button() == Qt::LeftButton)
        m_hold->start();
    QListView::mousePressEvent(e);
}

void LearnerGridView::mouseReleaseEvent(QMouseEvent *e) {
    m_hold->stop();
    const QModelIndex i = indexAt(e->position().toPoint());
    if (!m_holdFired && e->button() == Qt::LeftButton && i.isValid() && i.row() == m_pressedRow)
        Q_EMIT tapped(i.row());
    m_pressedRow = -1;
    QListView::mouseReleaseEvent(e);
}

void LearnerGridView::keyPressEvent(QKeyEvent *e) {
    const QModelIndex i = currentIndex();
    if (i.isValid() && e->key() == Qt::Key_Space) {
        Q_EMIT tapped(i.row());
        return;
    }
    if (i.isValid() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        Q_EMIT longPressed(i.row());
        return;
    }
    QListView::keyPressEvent(e);
}

void LearnerGridView::contextMenuEvent(QContextMenuEvent *e) {
    const QModelIndex i = e->reason() == QContextMenuEvent::Mouse ? indexAt(e->pos()) : currentIndex();
    if (i.isValid())
        Q_EMIT longPressed(i.row());
}

LearnerGridView::Sight LearnerGridView::sight(int lastBefore) const {
    return {visualRect(m_model->index(0)), visualRect(m_model->index(lastBefore)), viewport()->size(),
            verticalScrollBar()->value()};
}

void LearnerGridView::rowsInserted(const QModelIndex &parent, int start, int end) {
    // Rows added after a row whose line starts below the viewport cannot be in sight, and the
    // rows in sight keep their places: their layout need not repaint them. (Asking for a rect
    // first runs any layout still pending, with its repaint.)
    const int after = start - 1;
    const bool outOfSight = !parent.isValid() && after >= 0 && isVisible() && visualRect(m_model->index(after)).top() >= viewport()->height();
    const bool alreadyQuiet = m_addedAfter >= 0;
    if (outOfSight && !alreadyQuiet) {
        m_addedAfter = after;
        m_sightBefore = sight(after);
    } else if (!outOfSight) {
        m_addedAfter = -1;
    }
    QListView::rowsInserted(parent, start, end);
}

void LearnerGridView::doItemsLayout() {
    const int after = m_addedAfter;
    m_addedAfter = -1;
    m_padContents = m_cells;
    if (after < 0 || after >= m_model->rowCount()) {
        QListView::doItemsLayout();
        m_padContents = false;
        if (m_keepScrolled >= 0)
            verticalScrollBar()->setValue(std::exchange(m_keepScrolled, -1));
        return;
    }
    QWidget *vp = viewport();
    const bool quiet = vp->testAttribute(Qt::WA_UpdatesDisabled);
    vp->setAttribute(Qt::WA_UpdatesDisabled, true);
    QListView::doItemsLayout();
    m_padContents = false;
    vp->setAttribute(Qt::WA_UpdatesDisabled, quiet);
    // Anything else that changed meanwhile (a resize, a new spacing) moved the rows: repaint.
    if (!(sight(after) == m_sightBefore))
        vp->update();
}

void LearnerGridView::resizeEvent(QResizeEvent *e) {
    if (wantsCells() != m_cells) {
        // Laid out again in the other mode, at the same scroll position as far as it goes.
        const int scrolled = verticalScrollBar()->value();
        applyLayout();
        m_keepScrolled = scrolled;
    }
    QListView::resizeEvent(e);
    if (m_fit)
        fitToContent();
}
