#include "widgets/settings/language_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/input/k_small_spinner.h"
#include "widgets/kit_accessibility.h"
#include "widgets/safe_image.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"

LanguageRow::LanguageRow(const LocaleInfo &info, bool selected, bool busy, bool inert, EndMark unselectedMark,
                         std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), m_info(info), m_selected(selected), m_inert(inert), m_onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("languageRow_") + info.languageCode());
    setAccessibleName(info.nativeName);
    // The English name shown under it ("Zulu" under "IsiZulu") is said too.
    if (info.name != info.nativeName)
        setAccessibleDescription(info.name);
    // An inert row (while a change runs) ignores presses but keeps the keyboard: the row a
    // keyboard user chose is focused again when the list is drawn anew.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // A choice among languages: a radio button for screen readers, checked when it is the one in use.
    KitAccessibility::setPressable(this, [this] { tap(); }, QAccessible::RadioButton);
    KitAccessibility::setChecked(this, selected);
    const QColor primary = KitColors::primary;
    // The selected row's tint is laid on white, so it is the same on the page's grey as on a card.
    setStyleSheet(selected ? QStringLiteral("#%1 { background: %2; border: 2px solid %3; border-radius: 12px; }"
                                            "#%1:focus { border: 3px solid %3; }")
                                 .arg(objectName(), KitColors::css(KitColors::over(KitColors::withAlpha(primary, 0.1), Qt::white)),
                                      KitColors::css(primary))
                           : QStringLiteral("#%1 { background: #F5F5F5; border: 1px solid #E0E0E0; border-radius: 12px; }"
                                            "#%1:focus { border: 2px solid %2; }")
                                 .arg(objectName(), KitColors::css(primary)));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto *flag = SettingsUi::label(info.flag, 22, Qt::black);
    flag->setObjectName(QStringLiteral("languageFlag"));
    flag->setFixedSize(40, 40);
    flag->setAlignment(Qt::AlignCenter);
    flag->setStyleSheet(QStringLiteral("background: white; border-radius: 8px;"));
    SafeImage::guard(flag); // a flag is a picture: its true colours in dark mode too, on its white tile
    row->addWidget(flag);
    auto *names = new QVBoxLayout();
    names->setSpacing(2);
    // The primary colour itself reads at under 4.5:1 on the selected row's tint: its darker shade.
    auto *title = SettingsUi::label(info.nativeName, 16, selected ? KitColors::blue800 : QColor(0x21, 0x21, 0x21), selected ? 600 : 400);
    title->setObjectName(QStringLiteral("languageName"));
    names->addWidget(title);
    if (info.name != info.nativeName) {
        auto *english = SettingsUi::label(info.name, 12, KitColors::mutedText);
        english->setObjectName(QStringLiteral("languageEnglishName"));
        names->addWidget(english);
    }
    row->addLayout(names, 1);
    if (busy) {
        m_mark = QStringLiteral("busy");
        row->addWidget(new KSmallSpinner(20, primary));
    } else if (selected) {
        m_mark = QStringLiteral("check");
        row->addWidget(SettingsUi::icon("check_circle", 22, primary));
    } else if (unselectedMark == EndMark::Radio) {
        m_mark = QStringLiteral("radio");
        row->addWidget(SettingsUi::icon("radio_button_unchecked", 22, QColor(0x9E, 0x9E, 0x9E)));
    }
}

void LanguageRow::tap() {
    if (!m_inert && m_onTap)
        m_onTap();
}

void LanguageRow::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
    QFrame::mouseReleaseEvent(e);
}

void LanguageRow::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        tap();
        return;
    }
    // The rows are one choice among languages: the arrows move along them, as in a group of radio
    // buttons, without choosing (a choice switches the whole application).
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && !(e->modifiers() & ~Qt::KeypadModifier)) {
        if (LanguageRow *next = neighbour(e->key() == Qt::Key_Down ? 1 : -1))
            focusRow(next);
        e->accept();
        return;
    }
    QFrame::keyPressEvent(e);
}

LanguageRow *LanguageRow::neighbour(int step) const {
    if (!parentWidget())
        return nullptr;
    const QList<LanguageRow *> rows = parentWidget()->findChildren<LanguageRow *>(Qt::FindDirectChildrenOnly);
    const qsizetype at = rows.indexOf(const_cast<LanguageRow *>(this));
    for (qsizetype i = at + step; at >= 0 && i >= 0 && i < rows.size(); i += step)
        if (rows[i]->isVisible())
            return rows[i];
    return nullptr;
}

void LanguageRow::focusRow(LanguageRow *row) {
    row->setFocus(Qt::OtherFocusReason);
    for (QWidget *w = row->parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            scroll->ensureWidgetVisible(row, 0, 8);
            break;
        }
}
