#include "views/classroom/learner_grid.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "controllers/classroom/learner_status.h"
#include "views/classroom/learner_photos.h"
#include "widgets/safe_image.h"
#include "widgets/text/kit_text.h"

namespace learner_grid_detail {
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
    f.setPixelSize(LearnerCardDelegate::kRowCaptionPx);
    p->setFont(f);
    p->setPen(QColor(0x61, 0x61, 0x61));
    const int captionHeight = QFontMetrics(f).height();
    p->drawText(QRect(r.left(), r.top(), r.width(), captionHeight), Qt::AlignLeft | Qt::AlignVCenter, caption);
    // The value under it: at most two lines, the second cut with an ellipsis.
    f.setPixelSize(LearnerCardDelegate::kRowValuePx);
    p->setFont(f);
    const int lineHeight = QFontMetrics(f).height();
    const QStringList lines = KitText::linesWithin(value, f, r.width(), 2);
    for (int i = 0; i < lines.size(); ++i)
        p->drawText(QRect(r.left(), r.top() + captionHeight + i * lineHeight, r.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    lines[i]);
}
} // namespace learner_grid_detail

// ---- model ------------------------------------------------------------------------------------

LearnerGridModel::LearnerGridModel(QObject *parent) : QAbstractListModel(parent) {}

void LearnerGridModel::setLearners(const QList<LearnersModal> &learners) {
    // The same learners in the same order (a status change, a reload that found the class as it
    // was): the rows are refreshed in place, so a keyboard user keeps the card they are on.
    const int n = int(learners.size());
    bool same = n > 0 && n == rowCount();
    for (int i = 0; same && i < n; ++i)
        same = learners[i].id == at(i).id;
    if (same) {
        m_pages = {learners};
        m_ends = {n};
        Q_EMIT dataChanged(index(0), index(n - 1));
        return;
    }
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

QStringList LearnerCardDelegate::nameLines(const QString &name, const QFont &font, int width) {
    const QString text = name.trimmed();
    if (text.isEmpty() || width <= 0)
        return {};
    return KitText::linesWithin(text, font, width, 2);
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
        // The keyboard's card: a solid dark ring inside its border, in the kit's focus colour (a thin
        // dashed line was lost beside a marked card's thick coloured border).
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(QColor(0x0D, 0x2B, 0x4E), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(r).adjusted(4, 4, -4, -4), 4, 4);
        p->restore();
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
        // The learner's photo; the logo while it loads and when there is none.
        const QRect photo(r.left() + (r.width() - kPhotoSide) / 2, r.top() + 14, kPhotoSide, kPhotoSide);
        const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
        LearnerPhotos &photos = LearnerPhotos::instance();
        QPixmap picture = photos.photo(LearnerPhotos::addressFor(l.toelatingsnommer), kPhotoSide, dpr);
        if (picture.isNull())
            picture = LearnerPhotos::fallback(kPhotoSide, dpr);
        p->drawPixmap(photo, SafeImage::trueColoursIn(picture, option.widget));
        QFont f = p->font();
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
        const QStringList lines = nameLines(name, f, nameBox.width());
        for (int i = 0; i < lines.size(); ++i)
            p->drawText(nameBox.translated(0, 16 * (i + 1)), Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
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
    // Another list replacing the rows: the card the keyboard was on stays current where that
    // learner is still listed (without scrolling to it: the page may have been scrolled away).
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        const QModelIndex i = currentIndex();
        m_currentBeforeReset = i.isValid() && i.row() < m_model->rowCount() ? m_model->at(i.row()).id : QString();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        const QString id = std::exchange(m_currentBeforeReset, QString());
        if (id.isEmpty())
            return;
        for (int r = 0; r < m_model->rowCount(); ++r)
            if (m_model->at(r).id == id) {
                const bool scrolls = hasAutoScroll();
                setAutoScroll(false);
                selectionModel()->setCurrentIndex(m_model->index(r), QItemSelectionModel::NoUpdate);
                setAutoScroll(scrolls);
                return;
            }
    });
    setMouseTracking(false);
    setFrameShape(QFrame::NoFrame);
    setSpacing(8);
    setRows(false);
    // A list put again while a card is held (a reload, another page order) follows the learner
    // pressed: the hold opens that learner, not whoever now sits at its place, and a release
    // over another learner taps nobody.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_pressedRow < 0)
            return;
        m_pressedRow = -1;
        for (int r = 0; !m_pressedId.isEmpty() && r < m_model->rowCount(); ++r)
            if (m_model->at(r).id == m_pressedId) {
                m_pressedRow = r;
                break;
            }
        if (m_pressedRow < 0)
            m_hold->stop();
    });
    m_hold->setSingleShot(true);
    m_hold->setInterval(kLongPressMs);
    connect(m_hold, &QTimer::timeout, this, [this] {
        m_holdFired = true;
        if (m_pressedRow >= 0)
            Q_EMIT longPressed(m_pressedRow);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (verticalScrollBar()->maximum() - v < kNearEndPx)
            Q_EMIT nearEnd();
    });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_addedAfter = -1;
        if (m_fit)
            fitToContent();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { if (m_fit) fitToContent(); });
    // A photo that arrived (or turned out missing) is painted; cards out of view are not.
    connect(&LearnerPhotos::instance(), &LearnerPhotos::settled, viewport(), [this] {
        if (!m_delegate->rows())
            viewport()->update();
    });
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
// the last line (a centred grid moves its lines right by half the room they leave). The icon mode makes an item for every row and a spatial index of them all again
// each time a page is added, and the list mode steps through every row again; on the grid of cells
// this view places the cards itself (cardRect), so a page added costs what its own cards cost.
// A spacing kept free at the right of the viewport gives the strip the icon mode leaves there.
// A view too narrow for one cell keeps the icon mode, and rows keep the list mode.
int LearnerGridView::layoutWidth() const {
    // Lines are wrapped as if the scroll bar were shown when it may be, as the list view does.
    const int scrollBar = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded
                              ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar())
                              : 0;
    return maximumViewportSize().width() + viewportMargins().right() - scrollBar;
}

bool LearnerGridView::wantsCells() const {
    return !m_delegate->rows() && layoutWidth() - spacing() > LearnerCardDelegate::kCardWidth + spacing();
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

QRect LearnerGridView::cardRect(int row) const {
    const int s = spacing();
    const int line = row / m_perLine, column = row % m_perLine;
    return {m_left + s + column * (LearnerCardDelegate::kCardWidth + s), s + line * (LearnerCardDelegate::kCardHeight + s),
            LearnerCardDelegate::kCardWidth, LearnerCardDelegate::kCardHeight};
}

int LearnerGridView::cardRowAt(const QPoint &at) const {
    const QPoint p = at - QPoint(m_left, 0);
    const int s = spacing();
    const int stepX = LearnerCardDelegate::kCardWidth + s, stepY = LearnerCardDelegate::kCardHeight + s;
    if (p.x() < s || p.y() < s)
        return -1;
    const int column = (p.x() - s) / stepX, line = (p.y() - s) / stepY;
    if (column >= m_perLine || (p.x() - s) % stepX >= LearnerCardDelegate::kCardWidth ||
        (p.y() - s) % stepY >= LearnerCardDelegate::kCardHeight)
        return -1;
    const qint64 row = qint64(line) * m_perLine + column;
    return row < m_model->rowCount() ? int(row) : -1;
}

int LearnerGridView::lineCount() const { return (m_model->rowCount() + m_perLine - 1) / m_perLine; }

// A layout still waiting (after a resize, a reset) is done before a place is answered, as the
// list view does.
void LearnerGridView::refreshPendingLayout() const { const_cast<LearnerGridView *>(this)->executeDelayedItemsLayout(); }

QRect LearnerGridView::visualRect(const QModelIndex &index) const {
    if (!m_cells)
        return QListView::visualRect(index);
    if (!index.isValid() || index.model() != m_model || index.parent().isValid() || index.column() != 0 ||
        index.row() >= m_model->rowCount())
        return {};
    refreshPendingLayout();
    return cardRect(index.row()).translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

QModelIndex LearnerGridView::indexAt(const QPoint &point) const {
    if (!m_cells)
        return QListView::indexAt(point);
    refreshPendingLayout();
    const int row = cardRowAt(point + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()));
    return row < 0 ? QModelIndex() : m_model->index(row);
}

void LearnerGridView::scrollTo(const QModelIndex &index, ScrollHint hint) {
    if (m_fit && hasFocus()) {
        // As tall as its cards, the grid does not scroll: the page's scroll area around it brings
        // the keyboard's card into sight (moved with the arrows, it went out of it). A list put
        // again while the keyboard is elsewhere leaves the page where it is.
        const QRect rect = visualRect(index);
        for (QWidget *w = parentWidget(); w && rect.isValid(); w = w->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget() && area->widget()->isAncestorOf(this)) {
                const QPoint centre = viewport()->mapTo(area->widget(), rect.center());
                area->ensureVisible(centre.x(), centre.y(), rect.width() / 2 + spacing(), rect.height() / 2 + spacing());
                break;
            }
    }
    if (!m_cells)
        return QListView::scrollTo(index, hint);
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const QRect area = viewport()->rect();
    if (hint == EnsureVisible && area.contains(rect)) {
        viewport()->update(rect);
        return;
    }
    // The card and a spacing round it, as the list view scrolls to an item.
    const bool above = hint == EnsureVisible && rect.top() < area.top();
    const bool below = hint == EnsureVisible && rect.bottom() > area.bottom();
    const QRect room = rect.adjusted(-spacing(), -spacing(), spacing(), spacing());
    int value = verticalScrollBar()->value();
    if (hint == PositionAtTop || above)
        value += room.top();
    else if (hint == PositionAtBottom || below)
        value += qMin(room.top(), room.bottom() - area.height() + 1);
    else if (hint == PositionAtCenter)
        value += room.top() - (area.height() - room.height()) / 2;
    verticalScrollBar()->setValue(value);
}

QModelIndex LearnerGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (!m_cells)
        return QListView::moveCursor(action, modifiers);
    refreshPendingLayout();
    const int n = m_model->rowCount();
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return n > 0 ? m_model->index(0) : QModelIndex();
    const int row = current.row(), line = row / m_perLine, column = row % m_perLine;
    // The card of the same column on another line, else the current one stays.
    const auto onLine = [&](int to) {
        const qint64 r = qint64(to) * m_perLine + column;
        return to >= 0 && r < n ? m_model->index(int(r)) : current;
    };
    // A page's step: the whole lines a viewport holds below a card's top, less the card's own;
    // a viewport shorter than a card steps one line.
    const int vh = viewport()->height();
    const int page = vh < LearnerCardDelegate::kCardHeight ? 1 : (vh - LearnerCardDelegate::kCardHeight) / (LearnerCardDelegate::kCardHeight + spacing());
    switch (action) {
    case MoveLeft:
        return row > 0 ? m_model->index(row - 1) : current;
    case MoveRight:
        return row + 1 < n ? m_model->index(row + 1) : current;
    case MoveUp:
    case MovePrevious:
        return onLine(line - 1);
    case MoveDown:
    case MoveNext:
        return onLine(line + 1);
    case MoveHome:
        return m_model->index(0);
    case MoveEnd:
        return m_model->index(n - 1);
    case MovePageUp:
        // The topmost card of the column within a viewport above the current card's bottom.
        return onLine(std::max(0, line - page));
    case MovePageDown: {
        // The lowest card of the column within a viewport below the current card's top.
        const int lastInColumn = (n - 1 - column) / m_perLine;
        return onLine(std::min(line + page, lastInColumn));
    }
    }
    return current;
}

void LearnerGridView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags flags) {
    if (!m_cells)
        return QListView::setSelection(rect, flags);
    if (!selectionModel())
        return;
    refreshPendingLayout();
    const int s = spacing(), stepY = LearnerCardDelegate::kCardHeight + s;
    const QRect area = rect.normalized().translated(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QItemSelection selection;
    const int n = m_model->rowCount();
    for (int line = std::max(0, (area.top() - s) / stepY), last = std::min(lineCount() - 1, area.bottom() / stepY); line <= last; ++line)
        for (int row = line * m_perLine; row < std::min(n, (line + 1) * m_perLine); ++row)
            if (cardRect(row).intersects(area))
                selection.select(m_model->index(row), m_model->index(row));
    selectionModel()->select(selection, flags);
}

QRegion LearnerGridView::visualRegionForSelection(const QItemSelection &selection) const {
    if (!m_cells)
        return QListView::visualRegionForSelection(selection);
    QRegion region;
    const int s = spacing(), stepY = LearnerCardDelegate::kCardHeight + s, offset = verticalScrollBar()->value();
    const int first = std::max(0, (offset - s) / stepY) * m_perLine;
    const int last = std::min(m_model->rowCount() - 1, ((offset + viewport()->height()) / stepY + 1) * m_perLine - 1);
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.parent().isValid() || range.model() != m_model)
            continue;
        for (int row = std::max(first, range.top()); row <= std::min(last, range.bottom()); ++row)
            region += visualRect(m_model->index(row));
    }
    return region;
}

void LearnerGridView::updateGeometries() {
    if (m_cells) {
        // A spacing below the last line, as the icon mode leaves.
        const int lines = lineCount();
        const int s = spacing();
        if (lines > 0)
            resizeContents(m_left + m_perLine * (LearnerCardDelegate::kCardWidth + s), lines * (LearnerCardDelegate::kCardHeight + s) + s);
        else
            resizeContents(0, 0);
    }
    QListView::updateGeometries();
}

void LearnerGridView::scrollContentsBy(int dx, int dy) {
    if (!m_cells)
        return QListView::scrollContentsBy(dx, dy);
    QAbstractItemView::scrollContentsBy(isRightToLeft() ? -dx : dx, dy);
}

void LearnerGridView::paintEvent(QPaintEvent *e) {
    if (!m_cells)
        return QListView::paintEvent(e);
    // As the list view paints its items: each card that meets the area, with its state.
    const int n = m_model->rowCount();
    if (n == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QItemSelectionModel *selections = selectionModel();
    const int s = spacing(), stepY = LearnerCardDelegate::kCardHeight + s;
    const int maxHeight = std::max(viewport()->height(), contentsSize().height()) - 2 * s;
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect area = e->rect();
    const QRect contentsArea = area.translated(offset);
    QPainter painter(viewport());
    for (int line = std::max(0, (contentsArea.top() - s) / stepY), last = std::min(lineCount() - 1, contentsArea.bottom() / stepY);
         line <= last; ++line) {
        for (int row = line * m_perLine; row < std::min(n, (line + 1) * m_perLine); ++row) {
            QRect rect = cardRect(row).translated(-offset);
            if (!rect.intersects(area))
                continue;
            rect.setHeight(std::min(maxHeight, rect.height()));
            const QModelIndex index = m_model->index(row);
            option.rect = rect;
            option.state = state;
            if (selections && selections->isSelected(index))
                option.state |= QStyle::State_Selected;
            if (enabled) {
                const bool itemEnabled = m_model->flags(index) & Qt::ItemIsEnabled;
                option.state.setFlag(QStyle::State_Enabled, itemEnabled);
                option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
            }
            if (focus && index == current)
                option.state |= QStyle::State_HasFocus;
            m_delegate->paint(&painter, option, index);
        }
    }
}

void LearnerGridView::setCentred(bool centred) {
    if (m_centred == centred)
        return;
    m_centred = centred;
    doItemsLayout();
    viewport()->update();
}

void LearnerGridView::setFitContent(bool fit) {
    m_fit = fit;
    setVerticalScrollBarPolicy(fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (fit)
        fitToContent();
}

bool LearnerGridView::endInSight() const {
    refreshPendingLayout(); // the scroll bar's range then covers every row
    return verticalScrollBar()->maximum() - verticalScrollBar()->value() < kNearEndPx;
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
    m_pressedId = m_pressedRow >= 0 ? m_model->at(m_pressedRow).id : QString();
    m_pressedAt = e->position().toPoint();
    m_holdFired = false;
    if (m_pressedRow >= 0 && e->button() == Qt::LeftButton)
        m_hold->start();
    QListView::mousePressEvent(e);
}

void LearnerGridView::mouseMoveEvent(QMouseEvent *e) {
    // The pointer moved off while held: the press is let go of, as on a touch screen, and its
    // learner is not opened once the hold's time is up.
    if (m_hold->isActive() && (e->position().toPoint() - m_pressedAt).manhattanLength() > QApplication::startDragDistance())
        m_hold->stop();
    QListView::mouseMoveEvent(e);
}

void LearnerGridView::hideEvent(QHideEvent *e) {
    // A page put over the list while a card was held: no learner opens over that page.
    m_hold->stop();
    QListView::hideEvent(e);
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
        if (m_enterTaps)
            Q_EMIT tapped(i.row());
        else
            Q_EMIT longPressed(i.row());
        return;
    }
    QListView::keyPressEvent(e);
}

void LearnerGridView::focusInEvent(QFocusEvent *e) {
    QListView::focusInEvent(e);
    // Reached with Tab, the page's scroll area showed the middle of a grid taller than the window
    // (the card the keyboard lands on is chosen only now): the card is brought into sight.
    if (m_fit && e->reason() != Qt::MouseFocusReason && currentIndex().isValid())
        scrollTo(currentIndex());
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
    if (m_cells && !parent.isValid()) {
        // The cards already placed stay where they are: the contents grow, and only the added
        // cards in sight are painted.
        QAbstractItemView::rowsInserted(parent, start, end);
        const State before = state();
        setState(ExpandingState); // a scroll bar shown now does not lay the cards out again
        updateGeometries();
        setState(before);
        const int s = spacing(), stepY = LearnerCardDelegate::kCardHeight + s;
        const int top = s + (start / m_perLine) * stepY, bottom = s + (end / m_perLine) * stepY + LearnerCardDelegate::kCardHeight;
        const QRect added = QRect(0, top - verticalScrollBar()->value(), viewport()->width(), bottom - top) & viewport()->rect();
        if (!added.isEmpty())
            viewport()->update(added);
        return;
    }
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
    if (m_cells) {
        // As the list view lays out: a scroll bar shown or hidden meanwhile is placed first (setting
        // the margins lays the scroll area out), and showing one now does not start another layout.
        const State before = state();
        setState(ExpandingState);
        setViewportMargins(viewportMargins());
        const int s = spacing();
        m_perLine = std::max(1, (layoutWidth() - s - 1) / (LearnerCardDelegate::kCardWidth + s));
        // Centred lines share the width a whole card does not fill out on both sides, rather than
        // leave it as a strip at the right.
        m_left = m_centred ? std::max(0, (layoutWidth() - s - m_perLine * (LearnerCardDelegate::kCardWidth + s)) / 2) : 0;
        QAbstractItemView::doItemsLayout();
        setState(before);
        if (m_keepScrolled >= 0)
            verticalScrollBar()->setValue(std::exchange(m_keepScrolled, -1));
        return;
    }
    if (after < 0 || after >= m_model->rowCount()) {
        QListView::doItemsLayout();
        if (m_keepScrolled >= 0)
            verticalScrollBar()->setValue(std::exchange(m_keepScrolled, -1));
        return;
    }
    QWidget *vp = viewport();
    const bool quiet = vp->testAttribute(Qt::WA_UpdatesDisabled);
    vp->setAttribute(Qt::WA_UpdatesDisabled, true);
    QListView::doItemsLayout();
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
    // The cards are placed again at once (the list view waits a tenth of a second, laying out
    // every row), so a scroll bar shown or hidden after this finds no layout pending.
    if (m_cells)
        executeDelayedItemsLayout();
    if (m_fit)
        fitToContent();
}
