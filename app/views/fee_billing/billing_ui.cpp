/*
 * Builds the small widgets the billing pages are put together from and runs their yes-or-no
 * dialog. The labels made here go through text(), which shows its string as plain text, so markup
 * inside a record is displayed and not interpreted. The builders take no parent: the caller places
 * the returned widget in a layout or container, which then owns it. confirm() is a coroutine that
 * assembles such pieces into a modal and gives its caller the answer once the modal is closed.
 */
#include "views/fee_billing/billing_ui.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/cards/k_rounded_container.h"
#include "widgets/kit_keyboard.h"
#include "widgets/text/kit_text.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_wrap_label.h"

namespace BillingUi {
QLabel *text(const QString &s, int px, const QColor &color, int weight) {
    auto *l = new KWrapLabel(s); // a long word of a record (a reference, an address) breaks at the line's end
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    // QColor::name() writes #rrggbb without the alpha. A caller that sets a new style sheet on the
    // label has to repeat size and weight, since the new sheet replaces this one.
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;").arg(color.name()).arg(px).arg(weight));
    return l;
}

QLabel *note(const QString &s, int px, const QColor &color) {
    QLabel *l = text(s, px, color);
    // Appended to the sheet text() made: setting just the italic would drop the colour and size.
    l->setStyleSheet(l->styleSheet() + QStringLiteral(" font-style: italic;"));
    return l;
}

QWidget *card(QWidget *content) { return new KRoundedContainer(content); }

QWidget *tinted(QWidget *content, const QColor &color) {
    KRoundedContainerOptions o;
    QColor light = color;
    // 28 of 255 is about 11 percent opacity. It is set on a copy, so the caller's full colour
    // stays usable for the text on the tint.
    light.setAlpha(28);
    o.color = light;
    return new KRoundedContainer(content, o);
}

QWidget *tickRow(QCheckBox *box, const QString &title, const QString &line) {
    auto *w = new QWidget();
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 4, 0, 4);
    // The box carries no text itself, since the title is a separate label that can wrap, so a
    // screen reader needs the name set here.
    box->setAccessibleName(title);
    box->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(box, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout();
    col->setSpacing(2);
    auto *t = text(title, 14, kDark, 600);
    col->addWidget(t);
    if (!line.isEmpty())
        col->addWidget(text(line, 12, kGrey));
    row->addLayout(col, 1);
    return w;
}

QPushButton *flatButton(const QString &label, const QColor &color, const QString &objectName, char16_t icon) {
    auto *b = new QPushButton(label);
    b->setObjectName(objectName);
    b->setAccessibleName(label);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    if (icon)
        b->setIcon(MaterialIcons::icon(icon, color, 18));
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; border: none; padding: 6px 10px; }"
                                    "QPushButton:focus { border: 2px solid %1; border-radius: 6px; }"
                                    "QPushButton:disabled { color: #9E9E9E; }")
                         .arg(color.name()));
    return b;
}

QWidget *divider() { return kitDivider(); }

QLineEdit *lineField(const QString &label, const QString &objectName) {
    auto *e = new QLineEdit();
    e->setObjectName(objectName);
    e->setPlaceholderText(label);
    e->setAccessibleName(label);
    e->setMinimumHeight(36);
    KitText::keepOneLine(e); // a name pasted with its line break would be sent with it
    // Enter moves on to the form's next field, or presses its main button from the last one.
    QObject::connect(e, &QLineEdit::returnPressed, e, [e] { KitKeyboard::submitFrom(e); });
    return e;
}

// The arguments come by value so that the coroutine's frame holds its own copies, whatever becomes
// of the caller's temporaries while the dialog is open.
QCoro::Task<bool> confirm(QString title, QString message, QString cancelLabel, QString okLabel, QColor okColor) {
    auto *d = new QWidget();
    d->setObjectName(QStringLiteral("billingConfirm"));
    d->setAttribute(Qt::WA_StyledBackground);
    d->setStyleSheet(QStringLiteral("#billingConfirm { background: white; border-radius: 12px; }"));
    d->setMinimumWidth(340);
    auto *col = new QVBoxLayout(d);
    col->setContentsMargins(24, 20, 24, 16);
    col->addWidget(text(title, 18, kDark, 700));
    auto *body = text(message, 14);
    body->setObjectName(QStringLiteral("billingConfirmText"));
    col->addWidget(body);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    auto *cancel = flatButton(cancelLabel, kBlue, QStringLiteral("billingConfirmCancel"));
    auto *ok = flatButton(okLabel, okColor, QStringLiteral("billingConfirmOk"));
    row->addWidget(cancel);
    row->addWidget(ok);
    col->addLayout(row);
    QPointer<QWidget> dialog(d);
    QObject::connect(cancel, &QPushButton::clicked, d, [dialog] { KitModal::close(dialog, false); });
    QObject::connect(ok, &QPushButton::clicked, d, [dialog] { KitModal::close(dialog, true); });
    KitModal::Options o;
    o.escapeCloses = true;
    o.maxWidth = 480;
    const QVariant answer = co_await KitModal::show(d, o);
    // A dismissal brings no valid value and so counts as no, the same as Cancel's explicit false.
    co_return answer.isValid() && answer.toBool();
}
} // namespace BillingUi
