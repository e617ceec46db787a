/*
 * A field that shows a controller's text and opens a modal search dialog to replace it. Pressing
 * the field builds a dialog from the label, the items and the current text; the dialog filters the
 * items at each change of the search text and closes with an entry, with the typed text itself, or
 * with no result. The coroutine in the field waits for that result and writes it to the
 * controller, whose textChanged signal redraws the field. Rows carry their meaning in item data:
 * Qt::UserRole holds the entry, and Qt::UserRole + 1 marks the custom row for both the delegate
 * and the press handler.
 */
#include "widgets/input/k_searchable_dropdown.h"

#include "widgets/kit_accessibility.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/async.h"
#include "ui/after_frame.h"
#include "widgets/dialogs/window_fit.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/cell_press.h"

namespace k_searchable_dropdown_detail {
// The dialog's share of the window's height.
constexpr double kMaxHeightShare = 0.6;

// A list as tall as its rows, so that the dialog is sized to what it lists (within its share of
// the window, where the list scrolls): a plain list asks for the same 192 px for two entries as
// for forty.
class ContentList : public QListWidget {
public:
    using QListWidget::QListWidget;
    // Sums the height the delegate gives for each row: three rows of 40 px and no frame make 120.
    // The width stays the base class's.
    QSize sizeHint() const override {
        int h = 2 * frameWidth();
        for (int i = 0; i < count(); ++i)
            h += sizeHintForRow(i);
        return {QListWidget::sizeHint().width(), h};
    }
    // Capped at the rows' own height, or a list with one short row would be held taller than its
    // content.
    QSize minimumSizeHint() const override {
        const QSize least = QListWidget::minimumSizeHint();
        return {least.width(), std::min(least.height(), sizeHint().height())};
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QListWidget::resizeEvent(e);
        // Only a width change counts: the new hint alters the height, and answering that too would
        // ask for another layout after each resize it causes.
        if (e->size().width() != e->oldSize().width())
            updateGeometry(); // wrapped entries take another number of lines at the new width
    }
};

// The chosen entry's check-circle stands at the end of its row; the custom row's add icon before
// its text. Each entry has a hairline under it, and the custom row a green line above it.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // sizeHint and paint both inset by kSide; with different values the text would be measured for
    // one width and drawn in another.
    static constexpr int kSide = 16;
    static constexpr int kAbove = 10;

    // Rows with room around their text: 16 px at the sides, 10 above and below.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem o(option);
        // The text is measured at the width it will be drawn in, so that wrapping agrees: a 400 px
        // row is measured at 368, and a text 18 px high gives a row of 38. The max keeps a row
        // that has no width yet from going negative.
        o.rect.setWidth(std::max(0, o.rect.width() - 2 * kSide));
        const QSize s = QStyledItemDelegate::sizeHint(o, index);
        return {s.width() + 2 * kSide, s.height() + 2 * kAbove};
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QStyleOptionViewItem whole(option);
        // The override below runs here, so the side of the icon is settled before the copy for the
        // inset is taken.
        initStyleOption(&whole, index);
        const QWidget *w = option.widget;
        (w ? w->style() : QApplication::style())->drawPrimitive(QStyle::PE_PanelItemViewItem, &whole, p, w);
        // The text and icons inset, on the row's ground painted once (a tinted ground painted
        // twice came out darker within the inset).
        QStyleOptionViewItem inner(whole);
        inner.rect.adjust(kSide, 0, -kSide, 0);
        inner.backgroundBrush = Qt::NoBrush;
        inner.state &= ~QStyle::State_MouseOver;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &inner, p, w);
        const QRect r = option.rect;
        p->save();
        // Both lines lie within the row's own rectangle: QRect::bottom() is top + height - 1, the
        // last line of pixels.
        if (index.data(Qt::UserRole + 1).toBool())
            p->fillRect(QRect(r.left(), r.top(), r.width(), 1), KitColors::chosenGreen);
        else
            p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), KitColors::grey300);
        p->restore();
    }

protected:
    void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &i) const override {
        QStyledItemDelegate::initStyleOption(o, i);
        if (!i.data(Qt::UserRole + 1).toBool())
            o->decorationPosition = QStyleOptionViewItem::Right;
    }
};
} // namespace k_searchable_dropdown_detail

KSearchableDropdown::KSearchableDropdown(const QString &label, const QStringList &items, KTextController *controller,
                                         char16_t icon, QMargins margin, QWidget *parent)
    : QWidget(parent), m_label(label), m_items(items), m_ctrl(controller) {
    setContentsMargins(margin);
    setCursor(Qt::PointingHandCursor);
    // A drop-down: read by its label (the choice as its description), opened with Enter or Space.
    setAccessibleName(label);
    // Enter and Space come through here, mouse clicks through mouseReleaseEvent; both start the
    // same coroutine without waiting for it.
    KitAccessibility::setPressable(this, [this] { fireAndForget(openSearchDialog(), "KSearchableDropdown"); },
                                   QAccessible::ComboBox);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new QFrame(this);
    box->setObjectName("sddBox");
    box->setStyleSheet("#sddBox { background: white; border: 2px solid #3279B6; border-radius: 12px; }");
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(4, 2, 8, 2);
    auto *tile = new QLabel(QString(QChar(icon)), box);
    tile->setFixedSize(60, 45);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFont(KitIcons::font(24));
    tile->setStyleSheet("background: " + KitColors::css(KitColors::withAlpha(KitColors::primary, 0.2)) +
                        "; color: black; border-radius: 8px;");
    row->addWidget(tile);
    auto *col = new QVBoxLayout;
    col->setContentsMargins(12, 0, 0, 0);
    col->setSpacing(0);
    auto *caption = KitText::plainLabel(label, box);
    caption->setStyleSheet("color: #3279B6; font-size: 12px; font-weight: 600;");
    col->addWidget(caption);
    // One line cut with an ellipsis: a long value (a custom text) neither widens the field past
    // the window nor hides the arrow; the whole value stays its tool tip and description.
    m_value = new KElidedLabel(QString(), box);
    m_value->setObjectName("value");
    col->addWidget(m_value);
    row->addLayout(col, 1);
    auto *arrow = new QLabel(QString(QChar(char16_t(0xe5c5))), box);
    arrow->setFont(KitIcons::font(24));
    arrow->setStyleSheet("color: #3279B6;");
    row->addWidget(arrow);
    outer->addWidget(box);
    // A field without a controller stays on the placeholder: there is no text to follow, and
    // openSearchDialog drops the pick.
    if (m_ctrl)
        connect(m_ctrl, &KTextController::textChanged, this, &KSearchableDropdown::render);
    render();
}

QString KSearchableDropdown::shownValue() const {
    const QString v = m_ctrl ? m_ctrl->text() : QString();
    return v.isEmpty() ? QStringLiteral("Select an option") : v;
}

// Emptiness is read from the controller, since shownValue is never empty; it dims the placeholder
// to an alpha of 102 against 230 for a real value.
void KSearchableDropdown::render() {
    const bool empty = !m_ctrl || m_ctrl->text().isEmpty();
    m_value->setText(shownValue());
    setAccessibleDescription(shownValue());
    m_value->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; color: ") +
                           (empty ? "rgba(0,0,0,102);" : "rgba(0,0,0,230);"));
}

void KSearchableDropdown::mouseReleaseEvent(QMouseEvent *) { fireAndForget(openSearchDialog(), "KSearchableDropdown"); }

QCoro::Task<> KSearchableDropdown::openSearchDialog() {
    // The field can be destroyed while the dialog is open, and the coroutine would then resume on
    // a dead object. This pointer is a local, so it can be asked before any member is read; for
    // that reason alive has to stay first in the test below.
    QPointer<KSearchableDropdown> alive(this);
    auto *dlg = new SearchableDropdownDialog(m_label, m_items, m_ctrl ? m_ctrl->text() : QString());
    const QVariant v = co_await KitModal::show(dlg, {.maxWidth = 400});
    if (!alive || !v.isValid() || v.isNull() || !m_ctrl)
        co_return;
    m_ctrl->setText(v.toString());
}

SearchableDropdownDialog::SearchableDropdownDialog(const QString &title, const QStringList &items,
                                                   const QString &selectedValue, QWidget *parent)
    : QWidget(parent), m_items(items), m_selected(selectedValue), m_filtered(items) {
    setObjectName("sddDialog");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet("#sddDialog { background: white; border-radius: 12px; }");
    setMaximumWidth(400);
    new WindowFit(this, [this](QSize window) {
        // int() drops the fraction; a window 1000 px high allows 600.
        setMaximumHeight(int(window.height() * k_searchable_dropdown_detail::kMaxHeightShare));
    });
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 12);
    auto *band = new QFrame(this);
    band->setObjectName("band");
    band->setStyleSheet("#band { background: #3279B6; border-top-left-radius: 12px; border-top-right-radius: 12px; }");
    auto *bl = new QHBoxLayout(band);
    auto *t = KitText::plainLabel(title, band);
    t->setStyleSheet("color: white; font-size: 16px; font-weight: 600;");
    bl->addWidget(t, 1);
    auto *close = new QToolButton(band);
    close->setObjectName("close");
    close->setAccessibleName(QStringLiteral("Close"));
    close->setFont(KitIcons::font(22));
    close->setText(QString(QChar(char16_t(0xe5cd))));
    close->setStyleSheet("color: white; border: none;");
    connect(close, &QToolButton::clicked, this, &SearchableDropdownDialog::closeWithoutChoice);
    bl->addWidget(close);
    lay->addWidget(band);
    m_search = new QLineEdit(this);
    KitText::keepOneLine(m_search);
    m_search->setObjectName("search");
    m_search->setPlaceholderText("Search...");
    // Read by what it searches; the placeholder stays the visible hint.
    m_search->setAccessibleName(title.isEmpty() ? QStringLiteral("Search") : QStringLiteral("Search ") + title);
    m_search->setStyleSheet("QLineEdit { border: 1.5px solid #E0E0E0; border-radius: 8px; padding: 8px; margin: 12px; }"
                            "QLineEdit:focus { border: 2px solid #3279B6; }");
    connect(m_search, &QLineEdit::textChanged, this, &SearchableDropdownDialog::filterItems);
    lay->addWidget(m_search);
    m_list = new k_searchable_dropdown_detail::ContentList(this);
    m_list->setAccessibleName(QStringLiteral("Options"));
    m_list->setObjectName("entries");
    m_list->setFrameShape(QFrame::NoFrame);
    // Made a child of the list, as a view does not own its delegate.
    m_list->setItemDelegate(new k_searchable_dropdown_detail::EntryDelegate(m_list));
    KitText::wrapRows(m_list);
    CellPress::connect(m_list, [this](const QModelIndex &i) {
        // The flag is asked first, since the custom row has no Qt::UserRole entry to choose.
        if (i.data(Qt::UserRole + 1).toBool())
            chooseCustom();
        else
            choose(i.data(Qt::UserRole).toString());
    });
    CellPress::steerFrom(m_search, m_list);
    lay->addWidget(m_list, 1);
    m_noMatch = new QLabel("No matching items found", this);
    m_noMatch->setObjectName("noMatch");
    m_noMatch->setAlignment(Qt::AlignCenter);
    m_noMatch->setStyleSheet("color: grey; font-size: 14px; padding: 20px;");
    lay->addWidget(m_noMatch);
    // Fills the list for the still empty search; filterItems would not run before the text first
    // changes.
    render();
    afterFrame(m_search, [s = m_search] { s->setFocus(); });
}

// Starts from m_items each time, not from the last result, so deleting a character brings entries
// back. With {Banana, Cherry}, "AN" leaves Banana. m_filtered must be set before render, since
// customOption and showsNoMatch read it.
void SearchableDropdownDialog::filterItems(const QString &text) {
    if (text.isEmpty()) {
        m_filtered = m_items;
    } else {
        // The text as typed, spaces included.
        const QString needle = text.toLower();
        m_filtered.clear();
        for (const QString &i : m_items)
            if (i.toLower().contains(needle))
                m_filtered.append(i);
    }
    render();
}

// Offers the typed text unless an entry in the filtered list equals it apart from case: with "Oak"
// listed, "oa" is offered and "OAK" is not. An empty result means no custom row.
QString SearchableDropdownDialog::customOption() const {
    const QString t = m_search->text().trimmed();
    if (t.isEmpty())
        return {};
    for (const QString &i : m_filtered)
        if (i.toLower() == t.toLower())
            return {};
    return t;
}

// Text with a visible character and no hit becomes a custom option, so this holds only when the
// search is blank and the list is empty: no items at all, or spaces that no entry contains.
bool SearchableDropdownDialog::showsNoMatch() const { return m_filtered.isEmpty() && customOption().isEmpty(); }

// Empty when the chosen entry is filtered out, and also when the current value is a custom text
// that is not among the items.
QString SearchableDropdownDialog::highlighted() const { return m_filtered.contains(m_selected) ? m_selected : QString(); }

// Rebuilds all rows from m_filtered. clear() deletes the old items, and each new one joins the
// list through its constructor, so the order of construction is the order shown, with the custom
// row last.
void SearchableDropdownDialog::render() {
    m_list->clear();
    for (const QString &i : m_filtered) {
        const bool sel = i == m_selected;
        auto *it = new QListWidgetItem(i, m_list);
        if (sel)
            it->setIcon(MaterialIcons::icon(MaterialIcons::checkCircle, KitColors::primary, 20));
        it->setData(Qt::UserRole, i);
        // Read by the entry, the tick drawn after the chosen one said in words.
        it->setData(Qt::AccessibleTextRole, i);
        if (sel)
            it->setData(Qt::AccessibleDescriptionRole, QStringLiteral("Selected"));
        QFont f = m_list->font();
        f.setPixelSize(15);
        f.setWeight(sel ? QFont::DemiBold : QFont::Normal);
        it->setFont(f);
        it->setForeground(sel ? KitColors::primary : QColor(0x21, 0x21, 0x21));
        if (sel)
            it->setBackground(QColor::fromRgba(0xFFE3F2FD));
    }
    const QString custom = customOption();
    if (!custom.isEmpty()) {
        auto *it = new QListWidgetItem(QStringLiteral("Use custom: \"") + custom + "\"", m_list);
        it->setData(Qt::UserRole + 1, true);
        it->setIcon(MaterialIcons::icon(MaterialIcons::addCircle, KitColors::chosenGreen, 20));
        QFont f = m_list->font();
        f.setWeight(QFont::DemiBold);
        it->setFont(f);
        it->setForeground(KitColors::chosenGreen);
        it->setBackground(KitColors::withAlpha(KitColors::chosenGreen, 0.08));
    }
    m_list->updateGeometry(); // the dialog follows the rows listed now
    const bool none = showsNoMatch();
    m_list->setVisible(!none);
    m_noMatch->setVisible(none);
}

// The value given to close is what the co_await in openSearchDialog receives.
void SearchableDropdownDialog::choose(const QString &entry) { KitModal::close(this, entry); }
// The custom text is worked out again from the search field; each change of that text renders the
// rows anew, so it equals the one shown in the row.
void SearchableDropdownDialog::chooseCustom() { KitModal::close(this, customOption()); }
void SearchableDropdownDialog::closeWithoutChoice() { KitModal::close(this); }
