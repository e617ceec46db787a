#include "widgets/dropdowns/k_drop_down.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

KDropDown::KDropDown(QStringList items, std::function<void(const QString &)> onChanged, const QString &value,
                     const QString &title, QWidget *parent)
    : QWidget(parent), m_items(std::move(items)), m_onChanged(std::move(onChanged)), m_value(value) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    auto *box = new QFrame(this);
    box->setObjectName("dropDownBox");
    box->setStyleSheet("#dropDownBox { background: white; border: 2px solid #2196F3; border-radius: 12px; }");
    auto *boxLay = new QVBoxLayout(box);
    boxLay->setContentsMargins(15, 5, 15, 5);
    boxLay->setSpacing(0);
    if (!title.isEmpty()) {
        m_title = KitText::plainLabel(KitKeyboard::shownAsWritten(title), box); // its buddy makes a lone '&' a shortcut mark
        m_title->setObjectName("title");
        KTextStyle{AppFonts::poppinsFamily(), KitColors::primary, 10, 500}.applyTo(m_title);
        boxLay->addWidget(m_title);
    }
    m_combo = new QComboBox(box);
    m_combo->setObjectName("combo");
    // Screen readers read a combo box by its label, else only by the entry it shows.
    if (m_title)
        m_title->setBuddy(m_combo);
    KitKeyboard::wheelOnlyWhenFocused(m_combo);
    m_combo->setFrame(false);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    KTextStyle{AppFonts::poppinsFamily(), KitColors::primary, 13 * textScaleFactor(), 500}.applyTo(m_combo);
    m_combo->setStyleSheet("QComboBox { color: #3279B6; background: transparent; border: none; }");
    boxLay->addWidget(m_combo);
    lay->addWidget(box);
    connect(m_combo, &QComboBox::activated, this, [this](int i) { pick(m_combo->itemText(i)); });
    rebuild();
}

void KDropDown::showEvent(QShowEvent *e) {
    // Untitled, the name a screen gives this widget is the combo box's label, unseen; so is the
    // label of the form's row it stands in (written as that label is: a lone '&' marks a shortcut).
    // A screen reader finds a combo box's label only beside it, not beside this widget.
    const bool titled = m_title && m_title->objectName() == QLatin1String("title");
    QString rowLabel;
    if (!titled && accessibleName().isEmpty() && parentWidget())
        for (QObject *o : parentWidget()->children())
            if (auto *l = qobject_cast<QLabel *>(o); l && l->buddy() == this && l->textFormat() != Qt::RichText)
                rowLabel = l->text();
    if (!titled && (!accessibleName().isEmpty() || !rowLabel.isEmpty())) {
        if (!m_title) {
            m_title = new QLabel(m_combo->parentWidget());
            m_title->setObjectName("comboName");
            m_title->setTextFormat(Qt::PlainText);
            m_title->hide();
            m_title->setBuddy(m_combo);
        }
        m_title->setText(rowLabel.isEmpty() ? KitKeyboard::shownAsWritten(accessibleName()) : rowLabel);
    }
    QWidget::showEvent(e);
}

void KDropDown::setItems(const QStringList &items) {
    m_items = items;
    rebuild();
}

void KDropDown::setValue(const QString &value) {
    m_value = value;
    rebuild();
}

// A value not among the entries shows "Please select" but is kept: entries that come later
// (read after the drop-down was made, or read again) show it once they list it.
QString KDropDown::shownValue() const {
    return m_value.isEmpty() || !m_items.contains(m_value) ? placeholder : m_value;
}

void KDropDown::rebuild() {
    if (m_items.isEmpty() || !m_items.contains(placeholder))
        m_items.prepend(placeholder);
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_combo->addItems(m_items);
    m_combo->setCurrentIndex(int(m_items.indexOf(shownValue())));
}

void KDropDown::pick(const QString &entry) {
    if (entry.isEmpty() || entry == placeholder || !m_items.contains(entry)) {
        rebuild(); // the box goes back to what it showed
        return;
    }
    m_value = entry;
    m_items.removeAll(placeholder);
    if (m_onChanged)
        m_onChanged(entry);
    rebuild();
}
