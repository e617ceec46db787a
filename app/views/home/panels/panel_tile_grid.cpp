#include "panel_tile_grid.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/safe_image.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/grid_arrows.h"

PanelTile::PanelTile(PanelItemType::Panel panel, ItemType type, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_panel(panel), m_type(type), m_label(label) {
    KitKeyboard::ensureInstalled();
    KitAccessibility::setSelected(this, false); // said selected while it is the item opened
    setObjectName(QStringLiteral("panelTile_") + PanelItemType::name(type));
    setAccessibleName(label);
    KitText::setPlainToolTip(this, label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(label);
}

void PanelTile::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    KitAccessibility::setSelected(this, selected);
    update();
}

QSize PanelTile::sizeHint() const { return {110, 120}; }

void PanelTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PanelItemType::TileLook l = look();
    const int box = window() && window()->width() > 800 ? 70 : 60;
    const QRectF square((width() - box) / 2.0, 6, box, box);
    // The icon box keeps its true colours in dark mode (inverted in advance under the inversion);
    // the label turns with the page.
    const auto boxColour = [this](QRgb c) { return SafeImage::trueColourIn(QColor::fromRgba(c), this); };
    QPainterPath path;
    path.addRoundedRect(square, 14, 14);
    p.fillPath(path, boxColour(l.background));
    if (hasFocus()) { // the box's blue edge, kept blue in dark mode with the rest of the box
        p.setPen(QPen(boxColour(PanelItemType::kAccent), 2));
        p.drawPath(path);
    }
    const QPixmap icon = MaterialIcons::pixmap(MaterialIcons::byName(l.icon), box / 2, boxColour(l.iconColor), devicePixelRatioF());
    p.drawPixmap(QPointF(square.center().x() - box / 4.0, square.center().y() - box / 4.0), icon);

    QFont f = font();
    f.setBold(m_selected);
    p.setFont(f);
    p.setPen(m_selected ? QColor::fromRgba(PanelItemType::kAccent) : QColor(Qt::black));
    const QRectF text(2, square.bottom() + 4, width() - 4, height() - square.bottom() - 6);
    // At most two lines, the second cut with an ellipsis.
    const QStringList lines = KitText::linesWithin(m_label, f, int(text.width()), 2);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop, lines.join(QLatin1Char('\n')));
}

// Qt takes the second press of a double click for a press of its own, so a double click would
// tap the tile twice and open its page twice; the first click has already tapped it.
void PanelTile::mouseDoubleClickEvent(QMouseEvent *e) { e->accept(); }

PanelTileGrid::PanelTileGrid(PanelItemType::Panel panel, QWidget *parent) : QWidget(parent), m_panel(panel) {
    setObjectName(QStringLiteral("panelTileGrid"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_waitingLabel = new QLabel(QStringLiteral("Loading..."), this);
    m_waitingLabel->setObjectName(QStringLiteral("panelItemsLoading"));
    m_waitingLabel->setAlignment(Qt::AlignCenter);
    m_waitingLabel->setMinimumHeight(120);
    m_waitingLabel->hide();
    column->addWidget(m_waitingLabel);
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(8, 8, 8, 8);
    m_grid->setSpacing(8);
    column->addLayout(m_grid);
    GridArrows::install(
        this,
        [this] {
            QList<QWidget *> out;
            for (PanelTile *t : m_tiles)
                out << t;
            return out;
        },
        [this] { return m_columns > 0 ? m_columns : columns(); });
}

void PanelTileGrid::setWaiting(bool waiting) {
    m_keyboard.note();
    m_waiting = waiting;
    m_waitingLabel->setVisible(waiting);
    for (PanelTile *t : m_tiles)
        t->setVisible(!waiting);
    m_keyboard.restore();
}

void PanelTileGrid::setItems(const QList<PanelItemType::PanelItem> &items, std::function<void(int)> onTap) {
    // A school switch or new panel rules build the tiles again: the keyboard stays on its item.
    m_keyboard.note();
    qDeleteAll(m_tiles);
    m_tiles.clear();
    for (int i = 0; i < items.size(); ++i) {
        const std::optional<ItemType> type = PanelItemType::fromName(items[i].first);
        auto *tile = new PanelTile(m_panel, type.value_or(ItemType::BooksOut), items[i].second, this);
        connect(tile, &QAbstractButton::clicked, this, [onTap, i] {
            if (onTap)
                onTap(i);
        });
        tile->setVisible(!m_waiting);
        m_tiles.append(tile);
    }
    m_columns = 0;
    layoutTiles();
    m_keyboard.restore();
}

void PanelTileGrid::setSelected(int index) {
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setSelected(i == index);
}

QStringList PanelTileGrid::labels() const {
    QStringList out;
    for (PanelTile *t : m_tiles)
        out.append(t->label());
    return out;
}

int PanelTileGrid::columns() const {
    const QWidget *w = window();
    return w && w->width() > 600 ? 4 : 3;
}

void PanelTileGrid::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    layoutTiles();
}

void PanelTileGrid::layoutTiles() {
    const int c = columns();
    if (c == m_columns && !m_tiles.isEmpty() && m_grid->count() == m_tiles.size())
        return;
    m_columns = c;
    for (PanelTile *t : m_tiles)
        m_grid->removeWidget(t);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], i / c, i % c);
}
