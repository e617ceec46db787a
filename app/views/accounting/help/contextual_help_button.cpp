#include "views/accounting/help/contextual_help_button.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "services/app_navigation.h"
#include "views/accounting/accounting_ui.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"

ContextualHelpButton::ContextualHelpButton(const QString &helpText, const QString &section, int iconSize, QWidget *parent)
    : QToolButton(parent), m_text(helpText), m_section(section) {
    setObjectName(QStringLiteral("contextualHelp_") + section);
    setAccessibleName(QStringLiteral("Help"));
    setAccessibleDescription(helpText);
    setToolTip(helpText);
    setToolTipDuration(5000);
    setFocusPolicy(Qt::StrongFocus);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFont(MaterialIcons::font(iconSize));
    setText(MaterialIcons::glyph(0xe8fd)); // help outline
    setStyleSheet(QStringLiteral("QToolButton { color: #757575; border: none; padding: 2px; }"));
    connect(this, &QToolButton::clicked, this, [this] { fireAndForget(showHelpDialog(), QStringLiteral("accounting help")); });
}

QCoro::Task<> ContextualHelpButton::showHelpDialog() {
    QPointer alive(this);
    auto *title = new QWidget();
    auto *tl = new QHBoxLayout(title);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(AccountingUi::icon(0xe887, 24, QColor(AccountingUi::kBlue)));
    tl->addWidget(AccountingUi::text(QStringLiteral("Help"), 18, 600));
    tl->addStretch();
    auto *body = new QWidget();
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    auto *text = AccountingUi::text(m_text, 14);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("contextualHelpText"));
    bl->addWidget(text);
    auto *line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    bl->addWidget(line);
    bl->addWidget(AccountingUi::text(QStringLiteral("Need more help?"), 14, 700));
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("contextualHelpClose"));
    auto *guide = new QPushButton(QStringLiteral("Open Full Guide"));
    guide->setObjectName(QStringLiteral("contextualHelpGuide"));
    guide->setStyleSheet(QStringLiteral("QPushButton { background: #3279B6; color: white; padding: 6px 14px; border-radius: 6px; }"));
    guide->setIcon(MaterialIcons::icon(MaterialIcons::menuBook, Qt::white, 18));
    for (QPushButton *b : {close, guide}) {
        b->setAccessibleName(b->text());
        b->setAutoDefault(true);
    }
    QWidget *content = AccountingUi::dialog(title, body, {close, guide}, 400);
    content->setObjectName(QStringLiteral("contextualHelpDialog"));
    content->setMaximumWidth(460);
    QObject::connect(close, &QPushButton::clicked, content, [content] { KitModal::close(content, false); });
    QObject::connect(guide, &QPushButton::clicked, content, [content] { KitModal::close(content, true); });
    KitModal::Options o;
    o.maxWidth = 460;
    const QVariant answer = co_await KitModal::show(content, o);
    if (!alive)
        co_return;
    // The dialog is closed by now; the guide opens over the page that holds the button.
    if (answer.isValid() && answer.toBool())
        (void)AppNavigation::toNamed(QStringLiteral("/accounting_help"));
}
