/*
 * Shows a caption over a combo box and hands each pick to the caller's callback instead of keeping
 * it. After the callback returns, the combo is set back to the held value, which only setValue
 * changes after construction, so a pick stays visible only if the caller passes it back.
 */
#include "widgets/input/k_caption_drop_down.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "widgets/kit_keyboard.h"
#include "widgets/text/kit_text.h"

KCaptionDropDown::KCaptionDropDown(const QString &label, const QStringList &items, const QString &value,
                                   std::function<void(const QString &)> onChanged, QMargins margin, int height,
                                   QWidget *parent)
    : QWidget(parent), m_value(value), m_onChanged(std::move(onChanged)) {
    setContentsMargins(margin);
    // The height given is the inside height: 60 with 8 px margins above and below makes a widget
    // 76 px high.
    setFixedHeight(height + margin.top() + margin.bottom());
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    auto *caption = KitText::plainLabel(KitKeyboard::shownAsWritten(label), this); // its buddy makes a lone '&' a shortcut mark
    caption->setObjectName("caption");
    caption->setStyleSheet("color: #616161; font-size: 12px;");
    lay->addWidget(caption);
    m_combo = new QComboBox(this);
    m_combo->setObjectName("combo");
    m_combo->setFixedHeight(35);
    m_combo->addItems(items);
    m_combo->setStyleSheet("QComboBox { color: #424242; font-size: 14px; border: 1px solid #E0E0E0; border-radius: 4px; "
                           "padding: 0 8px; background: white; }");
    // A value missing from the items gives -1, which leaves the combo without a current entry.
    m_combo->setCurrentIndex(int(items.indexOf(value)));
    caption->setBuddy(m_combo); // read by its caption, not only by the entry shown
    KitKeyboard::wheelOnlyWhenFocused(m_combo);
    lay->addWidget(m_combo);
    lay->addStretch();
    connect(m_combo, &QComboBox::activated, this, [this](int i) {
        const QString picked = m_combo->itemText(i);
        if (m_onChanged)
            m_onChanged(picked);
        // Shows what the caller passed back (or the old value when it passed nothing).
        const QSignalBlocker block(m_combo);
        // With "A" held and "B" picked, m_value is "B" here if the callback called setValue("B"),
        // else still "A".
        m_combo->setCurrentIndex(m_combo->findText(m_value));
    });
}

void KCaptionDropDown::setValue(const QString &value) {
    m_value = value;
    const QSignalBlocker block(m_combo);
    m_combo->setCurrentIndex(m_combo->findText(value));
}
