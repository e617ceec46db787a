#include "widgets/input/custom_input_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>

#include "widgets/kit_accessibility.h"
#include "widgets/kit_env.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

CustomInputBar::CustomInputBar(const QString &hint, KTextController *controller,
                               std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent) {
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 0, 16, 0);
    auto *bar = new QFrame(this);
    bar->setObjectName("inputBar");
    bar->setFixedHeight(60);
    // The white-on-blue bar: filled blue itself, so its white letters read on any page (on the menu
    // page's light grey they read at 1.5:1); a deep blue, so the blue search tile stands out on it.
    bar->setStyleSheet(QStringLiteral("#inputBar { background: %1; border: 2px solid white; border-radius: 12px; }")
                           .arg(KitColors::blue800.name()));
    // In true colours under the dark-mode inversion: white on blue, its blue search tile on it (the
    // bar turned orange lettered in black).
    SafeImage::guard(bar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 0, 0, 0);
    m_input = new QLineEdit(controller ? controller->text() : QString(), bar);
    KitText::keepOneLine(m_input);
    m_input->setObjectName("input");
    m_input->setPlaceholderText(hint.isEmpty() ? QStringLiteral("Search") : hint);
    m_input->setFrame(false);
    // Its letters and hint white from its palette: a sheet's colour would also give the hint,
    // whatever the palette says, that white at half strength (2.6:1 on the bar).
    m_input->setStyleSheet("QLineEdit { font-size: 14px; font-weight: 600; background: transparent; }");
    QPalette ink = m_input->palette();
    ink.setColor(QPalette::Text, KitColors::white);
    ink.setColor(QPalette::PlaceholderText, KitColors::white);
    m_input->setPalette(ink);
    row->addWidget(m_input, 1);
    m_tile = new QToolButton(bar);
    KitAccessibility::setDecorative(m_tile); // it does nothing: screen readers pass it by
    m_tile->setObjectName("searchTile");
    m_tile->setFixedSize(60, 60);
    m_tile->setFocusPolicy(Qt::NoFocus); // a tap neither searches nor moves the focus
    m_tile->setFont(KitIcons::font(24));
    m_tile->setText(QString(QChar(char16_t(0xe8b6))));
    m_tile->setStyleSheet("QToolButton { background: #3279B6; color: white; border-radius: 7px; margin: 10px; }");
    row->addWidget(m_tile);
    outer->addWidget(bar);
    QPointer<KTextController> ctrl(controller);
    connect(m_input, &QLineEdit::textEdited, this, [ctrl, onChanged = std::move(onChanged)](const QString &t) {
        if (ctrl)
            ctrl->setText(t);
        if (onChanged)
            onChanged(t);
    });
}
