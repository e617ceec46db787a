/*
 * Lays out a heading with a count and a box of chips, one for each entry shown, ending in an add
 * chip or a text entry row. A tap or a confirmed text builds a changed copy of the selection and
 * hands it to the callback; m_selected itself changes only when the caller answers with
 * setSelected. setSelected and the steps that open or close the text entry all go through rebuild,
 * which brings chips, count and visibility into line with m_selected and m_adding.
 */
#include "widgets/input/k_multi_select_chips.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/after_frame.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/kit_env.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

namespace k_multi_select_chips_detail {
QString chipStyle(bool selected) {
    if (selected)
        return "QPushButton { background: #5CB75C; border: 1.2px solid #5CB75C; color: white; font-weight: 600; "
               "font-size: 13px; border-radius: 14px; padding: 4px 12px; }";
    return "QPushButton { background: white; border: 1.2px solid #E0E0E0; color: rgba(0,0,0,222); font-weight: 400; "
           "font-size: 13px; border-radius: 14px; padding: 4px 12px; }";
}

QToolButton *circle(char16_t icon, const QString &fill, const QString &fg, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setFixedSize(32, 32);
    b->setFont(KitIcons::font(18));
    b->setText(QString(QChar(icon)));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet("QToolButton { background: " + fill + "; color: " + fg + "; border-radius: 16px; border: none; }");
    return b;
}
} // namespace k_multi_select_chips_detail

KMultiSelectChips::KMultiSelectChips(const QString &title, const QStringList &options, const QStringList &selected,
                                     std::function<void(const QStringList &)> onChanged, QWidget *parent)
    : QWidget(parent), m_title(title), m_options(options), m_selected(selected), m_onChanged(std::move(onChanged)) {
    using namespace k_multi_select_chips_detail;
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    auto *tile = new QLabel(QString(QChar(char16_t(0xe6b1))), this);
    tile->setFixedSize(52, 45);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFont(KitIcons::font(24));
    tile->setStyleSheet("background: " + KitColors::css(KitColors::withAlpha(KitColors::primary, 0.2)) +
                        "; border-radius: 8px; color: black;");
    header->addWidget(tile);
    header->addSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *t = KitText::plainLabel(title, this);
    t->setObjectName("title");
    t->setStyleSheet("color: #3279B6; font-size: 12px; font-weight: 600;");
    titles->addWidget(t);
    m_count = new QLabel(this);
    m_count->setObjectName("count");
    titles->addWidget(m_count);
    header->addLayout(titles, 1);
    lay->addLayout(header);

    m_chipBox = new QFrame(this);
    m_chipBox->setObjectName("chipBox");
    m_chipBox->setStyleSheet("#chipBox { background: #FAFAFA; border: 1.2px solid #EEEEEE; border-radius: 10px; }");
    m_flow = new KFlowLayout(m_chipBox, 8, 8);
    m_flow->setContentsMargins(12, 12, 12, 12);
    lay->addWidget(m_chipBox);

    m_addChip = new QPushButton("+ Add custom", m_chipBox);
    m_addChip->setObjectName("addCustom");
    m_addChip->setCursor(Qt::PointingHandCursor);
    m_addChip->setStyleSheet("QPushButton { color: #3279B6; font-size: 13px; font-weight: 600; background: " +
                             KitColors::css(KitColors::withAlpha(KitColors::primary, 0.08)) + "; border: 1.2px solid " +
                             KitColors::css(KitColors::withAlpha(KitColors::primary, 0.3)) +
                             "; border-radius: 14px; padding: 4px 12px; }");
    connect(m_addChip, &QPushButton::clicked, this, &KMultiSelectChips::startAdding);

    // Made once and kept: rebuild puts this row and the add chip back in the flow each time and
    // shows one of them, so text being typed outlasts a setSelected from the caller.
    m_inputRow = new QWidget(m_chipBox);
    auto *inRow = new QHBoxLayout(m_inputRow);
    inRow->setContentsMargins(0, 0, 0, 0);
    inRow->setSpacing(4);
    m_input = new QLineEdit(m_inputRow);
    KitText::keepOneLine(m_input);
    m_input->setObjectName("customInput");
    m_input->setPlaceholderText("Type and press enter");
    m_input->setFixedSize(180, 38);
    m_input->setStyleSheet("QLineEdit { font-size: 13px; border: 1.2px solid #3279B6; border-radius: 19px; padding: 0 10px; }"
                           "QLineEdit:focus { border: 1.5px solid #3279B6; }");
    inRow->addWidget(m_input);
    auto *ok = circle(0xe5ca, "#5CB75C", "white", m_inputRow);
    ok->setObjectName("confirmCustom");
    ok->setAccessibleName(QStringLiteral("Add"));
    auto *no = circle(0xe5cd, "#E0E0E0", "black", m_inputRow);
    no->setObjectName("cancelCustom");
    no->setAccessibleName(QStringLiteral("Cancel"));
    inRow->addWidget(ok);
    inRow->addWidget(no);
    connect(m_input, &QLineEdit::returnPressed, this, &KMultiSelectChips::addCustom);
    m_input->installEventFilter(this); // Escape cancels the entry
    connect(ok, &QToolButton::clicked, this, &KMultiSelectChips::addCustom);
    connect(no, &QToolButton::clicked, this, &KMultiSelectChips::cancelAdding);
    rebuild();
}

// Options {A, B} with {C, B} selected give {A, B, C}: options keep their order whether selected or
// not, and free texts follow in the order of selection. The comparison is exact, so "a" beside an
// option "A" counts as a free text.
QStringList KMultiSelectChips::shownEntries() const {
    QStringList out = m_options;
    for (const QString &s : m_selected)
        if (!m_options.contains(s))
            out.append(s);
    return out;
}

QString KMultiSelectChips::countText() const {
    return m_selected.isEmpty() ? QStringLiteral("Tap to select") : QString::number(m_selected.size()) + " selected";
}

void KMultiSelectChips::setSelected(const QStringList &selected) {
    m_selected = selected;
    rebuild();
}

// Finds by the property set in rebuild, not by the button's text, which has a tick in front while
// selected. Returns null for an entry that has no chip now.
QAbstractButton *KMultiSelectChips::chip(const QString &entry) const {
    for (QPushButton *b : m_chips)
        if (b->property("entry").toString() == entry)
            return b;
    return nullptr;
}

void KMultiSelectChips::rebuild() {
    using namespace k_multi_select_chips_detail;
    m_count->setText(countText());
    m_count->setStyleSheet(m_selected.isEmpty() ? "color: #9E9E9E; font-size: 11px;"
                                                : "color: #5CB75C; font-size: 11px; font-weight: 500;");
    // Take the layout apart; the widgets stay. A chip still shown is kept and only restyled, so the
    // one the user just toggled keeps the keyboard focus.
    while (QLayoutItem *it = m_flow->takeAt(0))
        delete it;
    const QList<QPushButton *> old = m_chips;
    m_chips.clear();
    for (const QString &e : shownEntries()) {
        const bool sel = m_selected.contains(e);
        QPushButton *b = nullptr;
        // A chip already claimed is passed over, so an entry listed twice gets two buttons and not
        // one button placed twice.
        for (QPushButton *o : old)
            if (!b && o->property("entry").toString() == e && !m_chips.contains(o))
                b = o;
        if (!b) {
            b = new QPushButton(m_chipBox);
            b->setProperty("entry", e);
            b->setCursor(Qt::PointingHandCursor);
            // Read by its entry and said checked while selected (the tick drawn is not read out).
            b->setAccessibleName(e);
            b->setCheckable(true);
            connect(b, &QPushButton::clicked, this, [this, e] {
                // The callback may call setSelected, and so rebuild, before this returns. The chip
                // is therefore looked up again afterwards: when a free text was unselected, chip
                // gives null. When the caller did not take the change, the checked state that the
                // click flipped by itself is put back.
                toggleEntry(e);
                // Checked follows the selection the caller keeps, not the click.
                if (QAbstractButton *c = chip(e))
                    c->setChecked(m_selected.contains(e));
            });
        }
        b->setText(sel ? QString(QChar(char16_t(0x2713))) + " " + e : e);
        b->setChecked(sel);
        b->setProperty("selected", sel);
        b->setStyleSheet(chipStyle(sel));
        m_flow->addWidget(b);
        m_chips.append(b);
    }
    m_flow->addWidget(m_addChip);
    m_flow->addWidget(m_inputRow);
    // Set before the focus is handed on below, which asks whether the add chip is visible.
    m_addChip->setVisible(!m_adding);
    m_inputRow->setVisible(m_adding);
    // A chip no longer shown (a free entry unselected) goes; the focus it had moves to the add chip.
    for (QPushButton *o : old) {
        if (m_chips.contains(o))
            continue;
        // Must run before hide(), which would itself move the focus to some other widget.
        if (window()->focusWidget() == o && m_addChip->isVisible())
            m_addChip->setFocus(Qt::OtherFocusReason);
        o->hide();
        // Deletion waits for the event loop because rebuild can run inside this very chip's
        // clicked signal; hide() above takes it off the screen meanwhile.
        o->deleteLater();
    }
    updateGeometry();
}

// With {A, B} selected, A reports {B} and C reports {A, B, C}. The work is done on a copy, so
// without a callback, or if it ignores the list, the selection here stays as it was.
void KMultiSelectChips::toggleEntry(const QString &entry) {
    QStringList copy = m_selected;
    if (copy.contains(entry))
        copy.removeAll(entry);
    else
        copy.append(entry);
    if (m_onChanged)
        m_onChanged(copy);
}

void KMultiSelectChips::startAdding() {
    m_adding = true;
    rebuild();
    afterFrame(m_input, [in = m_input] { in->setFocus(); });
}

void KMultiSelectChips::addCustom() {
    const QString text = m_input->text().trimmed();
    if (!text.isEmpty()) {
        QStringList copy = m_selected;
        // A text already selected is not reported again, and a text equal to an unselected option
        // simply selects that option's chip.
        if (!copy.contains(text)) {
            copy.append(text);
            // m_adding is still true here, so a rebuild from the callback keeps the entry row up
            // until closeAdding.
            if (m_onChanged)
                m_onChanged(copy);
        }
        m_input->clear();
    }
    // Reached for a blank text too: confirming nothing just closes the entry.
    closeAdding();
}

bool KMultiSelectChips::eventFilter(QObject *watched, QEvent *event) {
    // Escape in the free entry cancels it, as its Cancel does; left to go on, it would close the
    // dialog the chips are in.
    if (watched == m_input && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        m_adding) {
        cancelAdding();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void KMultiSelectChips::cancelAdding() {
    // Cleared here since the input lives on and would show the dropped text the next time it
    // opens.
    m_input->clear();
    closeAdding();
}

// Shared end of confirming and cancelling. The focus is read before rebuild hides the row, because
// hiding moves it, and is given to the add chip after rebuild, because a hidden widget cannot take
// it. A focus that was elsewhere is left alone.
void KMultiSelectChips::closeAdding() {
    // The focus was in the free entry (or on its buttons): it goes back to the add chip.
    const bool hadFocus = m_inputRow->isAncestorOf(window()->focusWidget());
    m_adding = false;
    rebuild();
    if (hadFocus)
        m_addChip->setFocus(Qt::OtherFocusReason);
}
