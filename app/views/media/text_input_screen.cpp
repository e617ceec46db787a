#include "views/media/text_input_screen.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/navigator.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace text_input_screen_detail {
QLabel *heading(const QString &text) {
    auto *l = KitText::plainLabel(text);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    l->setFont(f);
    return l;
}
} // namespace text_input_screen_detail

TextInputScreen::TextInputScreen(FormFieldValues fieldValues, QStringList requiredFields, QWidget *parent)
    : QWidget(parent), m_fieldValues(std::move(fieldValues)) {
    setObjectName(QStringLiteral("textInputScreen"));
    auto *check = new QToolButton();
    check->setObjectName(QStringLiteral("textInputConfirm"));
    check->setAccessibleName(QStringLiteral("Confirm texts"));
    check->setToolTip(QStringLiteral("Confirm texts"));
    check->setIcon(MaterialIcons::icon(MaterialIcons::check, Qt::white, 24));
    check->setAutoRaise(true);
    connect(check, &QToolButton::clicked, this, &TextInputScreen::confirm);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PlainAppBar(QStringLiteral("Enter Text"), true, {check}, this));

    for (const auto &[name, value] : m_fieldValues) {
        auto *edit = new QLineEdit(value);
        edit->setObjectName(QStringLiteral("formText_") + name);
        m_controllers.append({name, edit});
    }
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(0);
    QList<QWidget *> shown; // Tab follows the order on the page: required fields first
    const auto group = [&](const QString &title, bool required) {
        col->addWidget(text_input_screen_detail::heading(title));
        col->addSpacing(8);
        for (const auto &[name, edit] : m_controllers) {
            if (requiredFields.contains(name) != required)
                continue;
            const QString label = required ? name + QStringLiteral(" *") : name;
            auto *caption = KitText::plainLabel(KitKeyboard::shownAsWritten(label)); // its buddy makes a lone '&' a shortcut mark
            caption->setBuddy(edit);
            edit->setAccessibleName(label);
            edit->setPlaceholderText(label);
            col->addWidget(caption);
            col->addWidget(edit);
            col->addSpacing(8);
            shown << edit;
        }
    };
    group(QStringLiteral("Required Fields"), true);
    col->addSpacing(16);
    group(QStringLiteral("Optional Fields"), false);
    col->addStretch(1);
    for (int i = 1; i < shown.size(); ++i)
        QWidget::setTabOrder(shown[i - 1], shown[i]);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}

QLineEdit *TextInputScreen::field(const QString &name) const {
    for (const auto &[n, edit] : m_controllers)
        if (n == name)
            return edit;
    return nullptr;
}

FormFieldValues TextInputScreen::values() const {
    FormFieldValues out;
    for (const auto &[name, edit] : m_controllers)
        out.append({name, edit->text()});
    return out;
}

void TextInputScreen::confirm() { Navigator::instance().back(QVariant::fromValue(values())); }
