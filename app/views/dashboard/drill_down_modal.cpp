/*
 * Builds a list dialog in which a table and a card view read the same rows through one filter
 * proxy. Typing or sorting changes that proxy, and refresh() then updates the count and picks the
 * table, the cards or the empty page. The cards sit behind a second, one-to-one proxy, so their
 * indexes take two mapping steps to reach a source row. Window width chooses the layout: open()
 * sets it before showing, and the shown modal then follows the resizes of its top-level window.
 */
#include "drill_down_modal.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/dashboard/drill_down_table_model.h"
#include "ui/navigator.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace drill_down_modal_detail {
// Zero takes the plural too, so an empty list reads "0 records".
QString plural(qsizetype n) { return n == 1 ? QStringLiteral("record") : QStringLiteral("records"); }

// The cards' rows as a screen reader says them: every column's heading and shown text ("Learner
// Name: Ann Dube, Balance: R500.00"), where the first column alone (the name) was all it read of
// a card that shows them all.
class CardTexts : public QIdentityProxyModel {
public:
    CardTexts(DrillDownFilterProxy *proxy, DrillDownTableModel *model, QObject *parent)
        : QIdentityProxyModel(parent), m_proxy(proxy), m_model(model) {
        // Sitting on the filter proxy rather than on the model makes the cards follow each search
        // and sort along with the table.
        setSourceModel(proxy);
    }
    QVariant data(const QModelIndex &index, int role) const override {
        // Only the accessible text is replaced; other roles pass through, so the views still get
        // the ordinary data of the first column.
        if (role != Qt::AccessibleTextRole || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        // Two steps: the inner mapToSource goes from this proxy to the filter proxy, the outer one
        // from there to the model. If a search leaves source rows 4 and 9 in that order, card 1 is
        // filter row 1 and source row 9. shown() needs that last number, since it is asked of the
        // model itself.
        const int source = m_proxy->mapToSource(mapToSource(index)).row();
        QStringList parts;
        for (int c = 0; c < m_model->columns().size(); ++c)
            parts << m_model->columns()[c].label + QStringLiteral(": ") + m_model->shown(source, c);
        return parts.join(QStringLiteral(", "));
    }

private:
    DrillDownFilterProxy *m_proxy;
    DrillDownTableModel *m_model;
};

// One card per row on narrow windows: a line per column, the heading in bold in a fixed slot and
// the shown text beside it. Painted, so long lists cost nothing until they scroll into view.
class CardDelegate : public QStyledItemDelegate {
public:
    CardDelegate(DrillDownFilterProxy *proxy, DrillDownTableModel *model, QObject *parent)
        : QStyledItemDelegate(parent), m_proxy(proxy), m_model(model) {}
    static constexpr int kLine = 22;
    static constexpr int kPad = 10;
    static constexpr int kLabelSlot = 120;

    // The height depends only on the number of columns, never on the row: four columns give 4 * 22
    // + 2 * 10 + 1 = 109 pixels. The view's uniform item sizes rely on this. The final 1 is for
    // the separator line at the bottom.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return {200, int(m_model->columns().size()) * kLine + 2 * kPad + 1};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // The view paints its cards with one shared painter, so the pens and fonts set here must
        // be undone before the next card.
        p->save();
        const QRect r = option.rect;
        p->fillRect(r, Qt::white);
        p->setPen(QColor(0xE0E0E0));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QColor(0x1976D2));
            // drawRect with a one-pixel pen reaches one pixel past the rectangle's right and
            // bottom edges, hence -2 there against 1 at the left and top. The frame ends up one
            // pixel inside the card on all four sides.
            p->drawRect(r.adjusted(1, 1, -2, -2));
        }
        // The cast holds because this delegate is installed only on the card list, whose model is
        // a CardTexts. On the table, whose model is the filter proxy itself, this step would
        // already yield a source index and the next mapping would be given an index of the wrong
        // model.
        const QModelIndex shownIndex = static_cast<const QAbstractProxyModel *>(index.model())->mapToSource(index);
        const int source = m_proxy->mapToSource(shownIndex).row();
        QFont bold = option.font;
        bold.setBold(true);
        int y = r.top() + kPad;
        for (int c = 0; c < m_model->columns().size(); ++c) {
            const QRect labelRect(r.left() + kPad, y, kLabelSlot, kLine);
            // QRect::right() is left + width - 1. On a card 400 wide starting at 0 the label
            // covers 10 to 129, the value starts at 137 and is 400 - 120 - 30 = 250 wide, ending
            // at 386.
            const QRect valueRect(labelRect.right() + 8, y, r.width() - kLabelSlot - 3 * kPad, kLine);
            p->setPen(QColor(0x212121));
            p->setFont(bold);
            // The heading is measured with the bold font it is drawn in; the metrics in option
            // belong to the regular font and would cut it at the wrong place.
            p->drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft,
                        QFontMetrics(bold).elidedText(m_model->columns()[c].label, Qt::ElideRight, kLabelSlot));
            p->setFont(option.font);
            p->drawText(valueRect, Qt::AlignVCenter | Qt::AlignLeft,
                        option.fontMetrics.elidedText(m_model->shown(source, c), Qt::ElideRight, valueRect.width()));
            y += kLine;
        }
        p->restore();
    }

private:
    DrillDownFilterProxy *m_proxy;
    DrillDownTableModel *m_model;
};

// The table's headings, reachable from the keyboard: Tab comes to them (before the rows), Left
// and Right (Home, End) choose a sortable column, Enter or Space sorts by it as a click on its
// heading does. The chosen heading is framed while the headings have the focus, and the
// accessible name says which column it is and how the list is sorted.
class SortHeader : public QHeaderView {
public:
    SortHeader(DrillDownFilterProxy *proxy, DrillDownTableModel *model, QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent), m_proxy(proxy), m_model(model) {
        // A QHeaderView takes no keyboard focus by default, so without this neither Tab nor the
        // key handling below would reach it.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleDescription(QStringLiteral("Left and Right choose a column; Enter or Space sorts by it"));
        // Starting one before the first column finds the first sortable one, or leaves -1 when
        // there is none. The columns come from m_model because the header has no model of its own
        // yet.
        m_current = step(-1, +1);
        describe();
    }
    int current() const { return m_current; }
    // Moves the frame without renaming the header: the caller follows up with describe(), as
    // sortBy() does. A column out of range or already chosen changes nothing.
    void setCurrent(int column) {
        if (column < 0 || column >= m_model->columns().size() || column == m_current)
            return;
        m_current = column;
        viewport()->update();
    }
    // After a sort, from the keyboard or a click: the name tells the new order.
    void describe() {
        if (m_current < 0) {
            setAccessibleName(QStringLiteral("Column headings"));
            return;
        }
        QString name = QStringLiteral("Sort by ") + m_model->columns()[m_current].label;
        // The order is told only when the chosen heading is the sorted one, for example "Sort by
        // Balance, sorted descending". After moving to another column the name is just "Sort by"
        // and its label.
        if (m_proxy->sortColumnIndex() == m_current)
            name += m_proxy->ascending() ? QStringLiteral(", sorted ascending") : QStringLiteral(", sorted descending");
        setAccessibleName(name);
    }

protected:
    void keyPressEvent(QKeyEvent *e) override {
        // Starting from the current column means that a key which finds no other sortable column
        // leaves the choice as it was.
        int next = m_current;
        switch (e->key()) {
        case Qt::Key_Left: next = step(m_current, -1); break;
        case Qt::Key_Right: next = step(m_current, +1); break;
        case Qt::Key_Home: next = step(-1, +1); break;
        // End starts one past the last column and walks left, so with five columns the first one
        // tried is 4.
        case Qt::Key_End: next = step(int(m_model->columns().size()), -1); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The same signal as a mouse click, so the modal's sortBy() serves both and renames
            // the header after sorting.
            if (m_current >= 0)
                emit sectionClicked(m_current);
            e->accept();
            return;
        default:
            e->ignore(); // Escape and the rest go on to the dialog
            return;
        }
        if (next >= 0 && next != m_current) {
            m_current = next;
            describe();
            viewport()->update();
        }
        e->accept();
    }
    void focusInEvent(QFocusEvent *e) override {
        QHeaderView::focusInEvent(e);
        // The frame is painted only while the header has focus, so gaining and losing focus must
        // both repaint. A header draws its sections on its viewport, so that is the widget to
        // update.
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent *e) override {
        QHeaderView::focusOutEvent(e);
        viewport()->update();
    }
    // The frame over the sections once they are painted (the style paints each section whole).
    void paintEvent(QPaintEvent *e) override {
        QHeaderView::paintEvent(e);
        if (m_current < 0 || !hasFocus() || isSectionHidden(m_current))
            return;
        QPainter p(viewport());
        p.setPen(QPen(QColor(0x1976D2), 2));
        p.setBrush(Qt::NoBrush);
        // The two-pixel pen is centred on the rectangle's edge, so the inset of 1 keeps the whole
        // stroke within the section: for one at 100 and 80 wide it runs from 100 to 180.
        p.drawRect(QRect(sectionViewportPosition(m_current), 0, sectionSize(m_current), viewport()->height()).adjusted(1, 1, -1, -1));
    }

private:
    // The next sortable column from `from` in direction `dir`; `from` itself when there is none.
    int step(int from, int dir) const {
        // With only columns 0 and 3 of four sortable, step(0, +1) passes over 1 and 2 and returns
        // 3, and step(3, +1) finds nothing and returns 3 again.
        for (int c = from + dir; c >= 0 && c < m_model->columns().size(); c += dir)
            if (m_model->columns()[c].sortable)
                return c;
        // A start outside the columns, as used by Home, End and the constructor, has no column to
        // fall back on and gives -1.
        return from >= 0 && from < m_model->columns().size() ? from : -1;
    }
    DrillDownFilterProxy *m_proxy;
    DrillDownTableModel *m_model;
    // Stays -1 when no column is sortable; painting, naming and Enter check for it before using it
    // as an index.
    int m_current = -1;
};
} // namespace drill_down_modal_detail

// The default message stands in only when none was passed; an empty string given on purpose is
// kept. The model and proxy are made before the views that hold pointers to them, and refresh()
// comes last because it touches the badge, the hint and the stacked pages.
DrillDownModal::DrillDownModal(QString title, QString subtitle, QList<Json> data, QList<DrillDownColumn> columns,
                               std::optional<QString> emptyMessage, QColor headerColor, QWidget *parent)
    : QWidget(parent), m_emptyMessage(emptyMessage ? *emptyMessage : QStringLiteral("No records found")) {
    using namespace drill_down_modal_detail;
    setObjectName(QStringLiteral("drillDownModal"));
    setAccessibleName(title);
    // The header's colour in a shade its white title reads on (orange 700 gave 2.7:1).
    const QColor header = DashboardParts::ink(headerColor.isValid() ? headerColor : QColor(0x1976D2));
    // From here on data and columns count as moved away, which is why the rest of the constructor
    // reads the columns back from m_model.
    m_model = new DrillDownTableModel(std::move(data), std::move(columns), this);
    m_proxy = new DrillDownFilterProxy(m_model, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *head = new QFrame(this);
    head->setObjectName(QStringLiteral("drillDownHeader"));
    // The id selector keeps the background to the frame itself, while the QLabel rule reaches the
    // title and subtitle inside it.
    head->setStyleSheet(QStringLiteral("#drillDownHeader { background: %1; } QLabel { color: white; }").arg(header.name()));
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(20, 14, 12, 14);
    auto *titles = new QVBoxLayout;
    auto *titleLabel = KitText::plainLabel(title, head);
    titleLabel->setObjectName(QStringLiteral("drillDownTitle"));
    QFont tf = titleLabel->font();
    tf.setBold(true);
    tf.setPixelSize(20);
    titleLabel->setFont(tf);
    titles->addWidget(titleLabel);
    auto *subtitleLabel = KitText::plainLabel(subtitle, head);
    subtitleLabel->setObjectName(QStringLiteral("drillDownSubtitle"));
    titles->addWidget(subtitleLabel);
    headRow->addLayout(titles, 1);
    auto *cross = new QToolButton(head);
    cross->setObjectName(QStringLiteral("drillDownCross"));
    cross->setIcon(MaterialIcons::icon(MaterialIcons::close, Qt::white));
    cross->setToolTip(QStringLiteral("Close"));
    // Said apart from the "Close" button at the foot, which a screen reader lists beside it.
    cross->setAccessibleName(QStringLiteral("Close ") + title);
    cross->setAutoRaise(true);
    cross->setFocusPolicy(Qt::StrongFocus);
    connect(cross, &QToolButton::clicked, this, [this] { KitModal::close(this); });
    headRow->addWidget(cross, 0, Qt::AlignTop);
    column->addWidget(head);

    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 12, 16, 8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("drillDownSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search..."));
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_search->addAction(MaterialIcons::icon(MaterialIcons::search, QColor(0x757575)), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true); // the clear cross shows only while there is text
    // textChanged fires for typing, for the clear cross and for setText() alike, so all three
    // filter by the same path.
    connect(m_search, &QLineEdit::textChanged, this, &DrillDownModal::search);
    searchRow->addWidget(m_search, 1);
    m_badge = new QLabel(this);
    m_badge->setObjectName(QStringLiteral("drillDownBadge"));
    m_badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 10px; padding: 3px 10px; font-weight: 600;")
                               .arg(header.name()));
    searchRow->addWidget(m_badge);
    column->addLayout(searchRow);

    m_rows = new QStackedWidget(this);
    m_table = new QTableView(m_rows);
    m_table->setObjectName(QStringLiteral("drillDownTable"));
    m_table->setAccessibleName(title);
    // Must come before the header settings, the column widths and the sectionClicked connection
    // below: they would otherwise go to the default header, which the table drops when this one
    // replaces it.
    m_table->setHorizontalHeader(new SortHeader(m_proxy, m_model, m_table));
    m_table->setModel(m_proxy);
    // The table's own sorting would call sort() on its model at a click. Here the order is changed
    // only by sortBy() through the proxy's toggleSort().
    m_table->setSortingEnabled(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table (to Close) rather than walking every cell of every row; the arrows move within it.
    m_table->setTabKeyNavigation(false);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(30);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A header built by hand is not clickable by default, and would send no sectionClicked for the
    // mouse.
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    // The last column takes up the width left over, so its own width below counts only when there
    // is none to spare.
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setMinimumSectionSize(60);
    // Needs the model to be set already, since the header has no sections to size before that.
    // Columns without a width get 160 pixels.
    for (int c = 0; c < m_model->columns().size(); ++c)
        m_table->setColumnWidth(c, m_model->columns()[c].width.value_or(160));
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &DrillDownModal::sortBy);
    m_rows->addWidget(m_table);

    m_cards = new QListView(m_rows);
    m_cards->setObjectName(QStringLiteral("drillDownCards"));
    m_cards->setAccessibleName(title);
    m_cards->setModel(new CardTexts(m_proxy, m_model, m_cards));
    m_cards->setModelColumn(0);
    // Lets the view measure one card and reuse the size, instead of asking the delegate about each
    // row of a long list.
    m_cards->setUniformItemSizes(true);
    m_cards->setSelectionMode(QAbstractItemView::NoSelection);
    m_cards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cards->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A view does not take ownership of its delegate; the parent passed here is what deletes it.
    m_cards->setItemDelegate(new CardDelegate(m_proxy, m_model, m_cards));
    m_rows->addWidget(m_cards);

    m_emptyPage = new QWidget(m_rows);
    auto *empty = new QVBoxLayout(m_emptyPage);
    empty->addStretch();
    empty->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("inbox")), 56, QColor(0xBDBDBD), m_emptyPage),
                     0, Qt::AlignHCenter);
    m_empty = new QLabel(m_emptyMessage, m_emptyPage);
    // The message comes from the caller, so text that looks like markup is shown as written.
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setObjectName(QStringLiteral("drillDownEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    empty->addWidget(m_empty);
    m_hint = new QLabel(QStringLiteral("Try adjusting your search criteria"), m_emptyPage);
    m_hint->setObjectName(QStringLiteral("drillDownHint"));
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setStyleSheet(QStringLiteral("color: #757575;"));
    empty->addWidget(m_hint);
    empty->addStretch();
    m_rows->addWidget(m_emptyPage);
    column->addWidget(m_rows, 1);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 8, 16, 12);
    // Counted on the model, not the proxy, and written once: a search that leaves 1 of 12 rows
    // changes the badge to "1 record" while this still says "Total: 12 records".
    const qsizetype total = m_model->rowCount();
    m_total = new QLabel(QStringLiteral("Total: ") + QString::number(total) + QLatin1Char(' ') + plural(total), this);
    m_total->setObjectName(QStringLiteral("drillDownTotal"));
    footer->addWidget(m_total, 1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("drillDownClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, [this] { KitModal::close(this); });
    footer->addWidget(close);
    column->addLayout(footer);

    setMinimumSize(320, 360);
    refresh();
}

DrillDownModal::~DrillDownModal() {
    // Null when the modal was never shown inside another window, or when that window was destroyed
    // first and the QPointer cleared itself.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

QCoro::Task<> DrillDownModal::open(QString title, QString subtitle, QList<Json> data, QList<DrillDownColumn> columns,
                                   std::optional<QString> emptyMessage, QColor headerColor) {
    QWidget *host = Navigator::instance().host();
    // Without a host window the sizes fall back to 1280 by 800, which gives the wide layout.
    const int windowWidth = host ? host->window()->width() : 1280;
    const int windowHeight = host ? host->window()->height() : 800;
    auto *modal = new DrillDownModal(std::move(title), std::move(subtitle), std::move(data), std::move(columns),
                                     std::move(emptyMessage), headerColor);
    // Must precede the preferred size, which reads isWide(). A window of 1000 by 800 is wide, so
    // the modal asks for min(1200, 1000) = 1000 by 680.
    modal->setWide(isWideFor(windowWidth));
    modal->setMaximumHeight(int(windowHeight * 0.85));
    // At most 1200 wide when wide (the whole width when narrow), 85% of the window's height.
    modal->setPreferredSize(QSize(modal->isWide() ? std::min(1200, windowWidth) : windowWidth, int(windowHeight * 0.85)));
    KitModal::Options o;
    o.dismissible = true;
    o.escapeCloses = true;
    o.maxWidth = modal->isWide() ? 1200 : 0;
    co_await KitModal::show(modal, o);
}

void DrillDownModal::setWide(bool wide) {
    m_wide = wide;
    refresh();
}

void DrillDownModal::search(const QString &text) {
    // A call from code with new text only fills the field; the signal then calls again with equal
    // text, and that second call does the filtering. Returning here keeps the filter from being
    // applied twice, and the field always shows what is being searched.
    if (m_search->text() != text) {
        m_search->setText(text); // comes back here through textChanged
        return;
    }
    m_proxy->setSearch(text);
    refresh();
}

void DrillDownModal::sortBy(int column) {
    // value() returns a default-made column for an index out of range instead of asserting. It
    // returns by value, and the const reference keeps that temporary alive to the end of the
    // method.
    const DrillDownColumn &c = m_model->columns().value(column);
    if (!c.sortable)
        return;
    // Has to run before describe(), which reads the sorted column and its direction from the
    // proxy.
    m_proxy->toggleSort(column);
    // The cast relies on the constructor having installed a SortHeader; a different header class
    // there would break it.
    auto *header = static_cast<drill_down_modal_detail::SortHeader *>(m_table->horizontalHeader());
    header->setCurrent(column); // a click chooses the heading for the keyboard too
    header->describe();
    refresh();
}

int DrillDownModal::shownCount() const { return m_proxy->rowCount(); }

QString DrillDownModal::shownText(int row, int column) const {
    // Row and column are positions in the proxy, so row 0 is the top row after filtering and
    // sorting.
    return m_proxy->data(m_proxy->index(row, column)).toString();
}

QString DrillDownModal::rowsShown() const {
    // Asks the stack rather than m_wide, because the empty page replaces both layouts when no row
    // is left.
    if (m_rows->currentWidget() == m_table)
        return QStringLiteral("table");
    if (m_rows->currentWidget() == m_cards)
        return QStringLiteral("cards");
    return QStringLiteral("empty");
}

void DrillDownModal::refresh() {
    using drill_down_modal_detail::plural;
    const int shown = m_proxy->rowCount();
    m_badge->setText(QString::number(shown) + QLatin1Char(' ') + plural(shown));
    m_badge->setAccessibleName(m_badge->text());
    // The hint makes sense only after a search. A list that was empty from the start shows its
    // message alone.
    m_hint->setVisible(!m_proxy->searchText().isEmpty());
    // No rows takes precedence over the layout. When a later search finds rows again, the layout
    // is chosen afresh from m_wide.
    if (shown == 0)
        m_rows->setCurrentWidget(m_emptyPage);
    else
        m_rows->setCurrentWidget(m_wide ? static_cast<QWidget *>(m_table) : m_cards);
}

void DrillDownModal::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The filter is installed at the first show inside another window and not again while that
    // window lives. A modal that is itself the top-level window has nothing to watch and keeps the
    // layout it was given.
    if (!m_watchedWindow && window() != this) {
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
        // Measured again on the real window, since open() may have worked from its fallback width
        // and a modal built directly starts out wide.
        setWide(isWideFor(m_watchedWindow->width()));
    }
    // Runs at each show, not just the first, so the user can type a search at once.
    m_search->setFocus();
}

bool DrillDownModal::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        const bool wide = isWideFor(m_watchedWindow->width());
        // Only crossing the limit switches the layout: going from 950 to 880 brings the cards,
        // from 950 to 920 does nothing. This spares a refresh for each step of a drag.
        if (wide != m_wide)
            setWide(wide);
    }
    // The resize is only observed: the base class returns false, so the window still handles the
    // event itself.
    return QWidget::eventFilter(watched, event);
}
