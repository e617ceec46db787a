#include "views/fees/fee_transaction_list.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <algorithm>
#include <optional>
#include <utility>

#include "views/fees/fee_page.h"
#include "views/fees/fee_screen_readers.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace fee_transaction_list_detail {
constexpr int kHeaderHeight = 40;
constexpr int kRowHeight = 68;
constexpr int kSide = 4;
const QColor kGreen(0x05, 0x96, 0x69);
const QColor kRed(0xDC, 0x26, 0x26);
const QColor kMuted(0x64, 0x74, 0x8B);
// The row the keyboard is on; a shade darker than the white rows, so what reads on it reads on both.
const QColor kFocusFill(0xEF, 0xF6, 0xFF);
} // namespace fee_transaction_list_detail

void FeeTransactionModel::setGroups(List list, const QList<FeeMonthGroup> &groups) {
    beginResetModel();
    m_list = std::move(list);
    m_items.clear();
    qsizetype total = 0;
    for (const FeeMonthGroup &g : groups)
        total += g.rows.size() + 1;
    m_items.reserve(total);
    for (const FeeMonthGroup &g : groups) {
        Item header;
        header.kind = Kind::Header;
        header.month = g.month;
        header.net = g.net;
        m_items.append(header);
        for (qsizetype i = 0; i < g.rows.size(); ++i) {
            Item row;
            row.transaction = g.rows[i];
            row.lastInGroup = i + 1 == g.rows.size();
            m_items.append(row);
        }
    }
    endResetModel();
}

const FeeTransaction *FeeTransactionModel::transactionAt(int row) const {
    if (row < 0 || row >= m_items.size() || m_items[row].kind != Kind::Row || !m_list)
        return nullptr;
    return &(*m_list)[m_items[row].transaction];
}

QString FeeTransactionModel::amountText(const FeeTransaction &t) {
    if (t.amountUnread)
        return QStringLiteral("—");
    if (t.amount.isNegative())
        return QStringLiteral("-") + FeeScreenReaders::currency(-t.amount, false);
    return QStringLiteral("+") + FeeScreenReaders::currency(t.amount, false);
}

QString FeeTransactionModel::subtitleText(const FeeTransaction &t) {
    return FeeScreenReaders::dayMonthYear(t.date) + QStringLiteral(" · ") + t.reference;
}

QString FeeTransactionModel::balanceText(const FeeTransaction &t) {
    return QStringLiteral("Bal ") + (t.balanceUnread ? QStringLiteral("—") : FeeScreenReaders::currency(t.balance, false));
}

QString FeeTransactionModel::headerNetText(const std::optional<Money> &net) {
    return QStringLiteral("Net ") + (net ? FeeScreenReaders::signedCurrency(*net, false) : QStringLiteral("—"));
}

QVariant FeeTransactionModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Item &it = m_items[index.row()];
    if (role == KindRole)
        return int(it.kind);
    if (role == TransactionRole)
        return it.transaction;
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole)
        return {};
    QString text;
    if (it.kind == Kind::Header) {
        text = FeeScreenReaders::monthHeading(it.month) + QStringLiteral(", ") + headerNetText(it.net);
        if (!it.net)
            text += QStringLiteral(" (an amount could not be read)");
    } else {
        const FeeTransaction &t = (*m_list)[it.transaction];
        text = t.title + QStringLiteral(", ") + subtitleText(t) + QStringLiteral(", ") + amountText(t);
        if (t.amountUnread)
            text += QStringLiteral(" (the amount could not be read)");
        if (listsBalance(t))
            text += QStringLiteral(", ") + balanceText(t);
    }
    return role == Qt::ToolTipRole ? KitText::plainToolTip(text) : text;
}

Qt::ItemFlags FeeTransactionModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return m_items[index.row()].kind == Kind::Row ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

QColor FeeTransactionDelegate::markColor(FeeTransactionType type) {
    switch (type) {
    case FeeTransactionType::Invoice:
        return QColor(0xDC, 0x26, 0x26);
    case FeeTransactionType::Payment:
        return QColor(0x05, 0x96, 0x69);
    case FeeTransactionType::LateFee:
        return QColor(0xD9, 0x77, 0x06);
    case FeeTransactionType::Adjustment:
        return QColor(0x1E, 0x40, 0xAF);
    }
    return Qt::black;
}

QColor FeeTransactionDelegate::markBackground(FeeTransactionType type) {
    switch (type) {
    case FeeTransactionType::Invoice:
        return QColor(0xFE, 0xE2, 0xE2);
    case FeeTransactionType::Payment:
        return QColor(0xD1, 0xFA, 0xE5);
    case FeeTransactionType::LateFee:
        return QColor(0xFE, 0xF3, 0xC7);
    case FeeTransactionType::Adjustment:
        return QColor(0xDB, 0xEA, 0xFE);
    }
    return Qt::white;
}

QColor FeeTransactionDelegate::amountColor(Money amount) {
    namespace d = fee_transaction_list_detail;
    static const QColor in = KitColors::darkenedToRead(d::kGreen, d::kFocusFill), owed = KitColors::darkenedToRead(d::kRed, d::kFocusFill);
    return amount.isNegative() ? in : owed;
}

QColor FeeTransactionDelegate::mutedColor() {
    namespace d = fee_transaction_list_detail;
    static const QColor muted = KitColors::darkenedToRead(d::kMuted, d::kFocusFill);
    return muted;
}

char16_t FeeTransactionDelegate::markIcon(FeeTransactionType type) {
    switch (type) {
    case FeeTransactionType::Invoice:
        return 0xe8b0; // receipt
    case FeeTransactionType::Payment:
        return MaterialIcons::checkCircle;
    case FeeTransactionType::LateFee:
        return MaterialIcons::warning;
    case FeeTransactionType::Adjustment:
        return 0xe429; // tune
    }
    return 0;
}

QSize FeeTransactionDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    namespace d = fee_transaction_list_detail;
    const bool header = index.data(FeeTransactionModel::KindRole).toInt() == int(FeeTransactionModel::Kind::Header);
    return QSize(option.rect.width() > 0 ? option.rect.width() : 300, header ? d::kHeaderHeight : d::kRowHeight);
}

void FeeTransactionDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    namespace d = fee_transaction_list_detail;
    const auto *model = qobject_cast<const FeeTransactionModel *>(index.model());
    if (!model)
        return;
    const FeeTransactionModel::Item &it = model->item(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect.adjusted(d::kSide, 0, -d::kSide, 0);
    QFont base = option.font;
    if (it.kind == FeeTransactionModel::Kind::Header) {
        QFont f = base;
        f.setPixelSize(12);
        f.setWeight(QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        p->setFont(f);
        p->setPen(QColor(0x47, 0x55, 0x69));
        const QRect text = r.adjusted(4, 12, -4, -4);
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, FeeScreenReaders::monthHeading(it.month));
        p->drawText(text, Qt::AlignRight | Qt::AlignVCenter, FeeTransactionModel::headerNetText(it.net));
        p->restore();
        return;
    }
    const FeeTransaction &t = *model->transactionAt(index.row());
    // The month's card: white, rounded at the bottom of its last row, a thin line between rows.
    const bool firstInGroup = index.row() > 0 && model->item(index.row() - 1).kind == FeeTransactionModel::Kind::Header;
    QPainterPath card;
    card.addRoundedRect(QRectF(r).adjusted(0, firstInGroup ? 0 : -12, 0, it.lastInGroup ? 0 : 12), 12, 12);
    p->setClipRect(r);
    p->fillPath(card, (option.state & QStyle::State_HasFocus) ? d::kFocusFill : QColor(Qt::white));
    p->setClipping(false);
    if (!it.lastInGroup) {
        p->setPen(QPen(QColor(0xE5, 0xE7, 0xEB), 1));
        p->drawLine(r.left() + 64, r.bottom(), r.right() - 12, r.bottom());
    }
    // Type mark.
    const QRect mark(r.left() + 12, r.top() + (r.height() - 40) / 2, 40, 40);
    p->setPen(Qt::NoPen);
    p->setBrush(FeeTransactionDelegate::markBackground(t.type));
    p->drawRoundedRect(mark, 10, 10);
    p->setFont(MaterialIcons::font(22));
    p->setPen(FeeTransactionDelegate::markColor(t.type));
    p->drawText(mark, Qt::AlignCenter, MaterialIcons::glyph(FeeTransactionDelegate::markIcon(t.type)));
    // Amount (and balance) at the right.
    QFont amountFont = base;
    amountFont.setPixelSize(15);
    amountFont.setWeight(QFont::Bold);
    const QString amount = FeeTransactionModel::amountText(t);
    const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount) + 4;
    const bool withBalance = model->listsBalance(t);
    const QString balance = withBalance ? FeeTransactionModel::balanceText(t) : QString();
    QFont small = base;
    small.setPixelSize(12);
    const int rightWidth = std::max(amountWidth, withBalance ? QFontMetrics(small).horizontalAdvance(balance) + 4 : 0);
    const QRect right(r.right() - 12 - rightWidth, r.top(), rightWidth, r.height());
    p->setFont(amountFont);
    p->setPen(t.amountUnread ? FeeTransactionDelegate::mutedColor() : FeeTransactionDelegate::amountColor(t.amount));
    if (withBalance) {
        p->drawText(right.adjusted(0, 12, 0, -r.height() / 2), Qt::AlignRight | Qt::AlignBottom, amount);
        p->setFont(small);
        p->setPen(FeeTransactionDelegate::mutedColor());
        p->drawText(right.adjusted(0, r.height() / 2 + 2, 0, 0), Qt::AlignRight | Qt::AlignTop, balance);
    } else {
        p->drawText(right, Qt::AlignRight | Qt::AlignVCenter, amount);
    }
    // Title and subtitle, cut with an ellipsis.
    const QRect middle(mark.right() + 12, r.top(), right.left() - mark.right() - 20, r.height());
    QFont titleFont = base;
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    p->setFont(titleFont);
    p->setPen(QColor(0x0F, 0x17, 0x2A));
    const QRect titleRect = middle.adjusted(0, 12, 0, -middle.height() / 2);
    p->drawText(titleRect, Qt::AlignLeft | Qt::AlignBottom, QFontMetrics(titleFont).elidedText(t.title, Qt::ElideRight, middle.width()));
    p->setFont(small);
    p->setPen(FeeTransactionDelegate::mutedColor());
    const QRect subRect = middle.adjusted(0, middle.height() / 2 + 2, 0, 0);
    p->drawText(subRect, Qt::AlignLeft | Qt::AlignTop,
                QFontMetrics(small).elidedText(FeeTransactionModel::subtitleText(t), Qt::ElideRight, middle.width()));
    p->restore();
}

FeeTransactionList::FeeTransactionList(bool fitContents, QWidget *parent)
    : QListView(parent), m_fit(fitContents), m_model(new FeeTransactionModel(this)) {
    setObjectName(QStringLiteral("feesTransactionList"));
    setAccessibleName(QStringLiteral("Transactions"));
    setModel(m_model);
    setItemDelegate(new FeeTransactionDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    if (m_fit) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    connect(this, &QListView::clicked, this, [this](const QModelIndex &i) { activateRow(i.row()); });
}

void FeeTransactionList::setGroups(FeeTransactionModel::List list, const QList<FeeMonthGroup> &groups) {
    // The rows are made anew (a reload, the newest statement coming in): the keyboard's row would
    // be lost with them, and the next arrow began again at the top. It stays on the same
    // transaction (the same reply row), else on the row where it was.
    const int wasRow = hasFocus() ? currentIndex().row() : -1;
    std::optional<std::pair<FeeTransactionType, Json>> was;
    if (const FeeTransaction *t = m_model->transactionAt(wasRow))
        was.emplace(t->type, t->source);
    m_model->setGroups(std::move(list), groups);
    fit();
    if (wasRow < 0 || m_model->rowCount() == 0)
        return;
    int row = -1;
    for (int i = 0; was && i < m_model->rowCount() && row < 0; ++i)
        if (const FeeTransaction *t = m_model->transactionAt(i); t && t->type == was->first && t->source == was->second)
            row = i;
    setCurrentIndex(m_model->index(row >= 0 ? row : std::min(wasRow, m_model->rowCount() - 1)));
}

void FeeTransactionList::activateRow(int row) {
    const FeeTransaction *t = m_model->transactionAt(row);
    const auto handler = onActivate;
    if (t && handler)
        handler(*t);
}

void FeeTransactionList::keyPressEvent(QKeyEvent *e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && currentIndex().isValid()) {
        activateRow(currentIndex().row());
        e->accept();
        return;
    }
    QListView::keyPressEvent(e);
}

QModelIndex FeeTransactionList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // A month's heading shows no mark of the keyboard: Tab into the list, the arrows, Home and End
    // go on to the nearest transaction instead, onwards in the key's direction first.
    const QModelIndex to = QListView::moveCursor(action, modifiers);
    const auto isRow = [this](int row) { return m_model->transactionAt(row) != nullptr; };
    if (!to.isValid() || isRow(to.row()))
        return to;
    const bool onwards = action == MoveHome || action == MoveDown || action == MoveRight || action == MoveNext || action == MovePageDown;
    const int n = m_model->rowCount();
    for (const int step : {onwards ? 1 : -1, onwards ? -1 : 1})
        for (int row = to.row() + step; row >= 0 && row < n; row += step)
            if (isRow(row))
                return m_model->index(row, 0);
    return currentIndex();
}

void FeeTransactionList::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QListView::currentChanged(current, previous);
    if (!m_fit || !current.isValid())
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        auto *page = qobject_cast<QScrollArea *>(w);
        if (!page || !page->widget() || !page->widget()->isAncestorOf(this))
            continue;
        const QRect row = visualRect(current);
        FeePage::keepInView(page, QRect(viewport()->mapTo(page->widget(), row.topLeft()), row.size()), 8, m_bottomInset);
        return;
    }
}

void FeeTransactionList::fit() {
    if (!m_fit)
        return;
    namespace d = fee_transaction_list_detail;
    int height = 0;
    for (int i = 0; i < m_model->rowCount(); ++i)
        height += m_model->item(i).kind == FeeTransactionModel::Kind::Header ? d::kHeaderHeight : d::kRowHeight;
    setFixedHeight(height + 2);
}
