#include "widgets/dropdowns/k_drop_down.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

namespace k_drop_down_detail {
// A combo box that, while its first entry ("Please select") is current, shows a caption in its
// place: a titled drop-down with nothing chosen reads like an empty text field, its title in the
// middle of the box. The entries and the current text stay as they are.
class CaptionCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    void setRestingCaption(const QString &caption) {
        if (caption == m_caption)
            return;
        m_caption = caption;
        update();
    }
    QString restingCaption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent *e) override {
        if (m_caption.isEmpty() || currentIndex() != 0) {
            QComboBox::paintEvent(e);
            return;
        }
        QStylePainter p(this);
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        opt.currentText = m_caption;
        p.drawComplexControl(QStyle::CC_ComboBox, opt);
        p.drawControl(QStyle::CE_ComboBoxLabel, opt);
    }

private:
    QString m_caption;
};
} // namespace k_drop_down_detail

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
    // With nothing chosen the title's line is kept as the two spacers around the combo box, so
    // the caption shown in the box stands in the middle and a pick does not grow the box.
    m_restAbove = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_restBelow = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    boxLay->addSpacerItem(m_restAbove);
    if (!title.isEmpty()) {
        m_title = KitText::plainLabel(KitKeyboard::shownAsWritten(title), box); // its buddy makes a lone '&' a shortcut mark
        m_title->setObjectName("title");
        KTextStyle{AppFonts::poppinsFamily(), KitColors::primary, 10, 500}.applyTo(m_title);
        boxLay->addWidget(m_title);
        m_caption = title;
    }
    m_combo = new k_drop_down_detail::CaptionCombo(box);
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
    boxLay->addSpacerItem(m_restBelow);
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
    if (!m_value.isEmpty() && m_items.contains(m_value))
        return m_value;
    return m_placeholderShown || m_items.isEmpty() ? placeholder : m_items.first();
}

void KDropDown::setPlaceholderShown(bool shown) {
    m_placeholderShown = shown;
    rebuild();
}

void KDropDown::rebuild() {
    if (!m_placeholderShown)
        m_items.removeAll(placeholder);
    else if (m_items.isEmpty() || !m_items.contains(placeholder))
        m_items.prepend(placeholder);
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_combo->addItems(m_items);
    m_combo->setCurrentIndex(int(m_items.indexOf(shownValue())));
    showTitleOrCaption();
}

// Titled and with nothing chosen, the title stands in the box where a choice goes (as an empty
// text field's label does); once something is chosen it sits above the choice.
void KDropDown::showTitleOrCaption() {
    if (m_caption.isEmpty())
        return;
    const bool resting = m_combo->currentIndex() == 0 && shownValue() == placeholder;
    static_cast<k_drop_down_detail::CaptionCombo *>(m_combo)->setRestingCaption(resting ? m_caption : QString());
    m_title->setVisible(!resting);
    const int line = resting ? m_title->sizeHint().height() : 0;
    if (m_restAbove->sizeHint().height() != line / 2 || m_restBelow->sizeHint().height() != line - line / 2) {
        m_restAbove->changeSize(0, line / 2, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_restBelow->changeSize(0, line - line / 2, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_combo->parentWidget()->layout()->invalidate();
        m_combo->parentWidget()->updateGeometry();
    }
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
