/*
 * Makes the widgets, dialogs and notices that the payment pages share, as free functions. The
 * widgets created here with new get no parent, so the caller has to put them into a layout or give
 * them one. A request is framed by showProgress before it and closeProgress after it, with
 * progressGivenUp telling in between whether the answer is still wanted; all three work on the
 * same guarded pointer. The one state kept between calls is the replaceable date picker, which
 * pickDate asks before it falls back on the kit's dialog.
 */
#include "views/payments/payment_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QShortcut>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/json.h"
#include "utils/type_util.h"
#include "widgets/buttons/k_button.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/kit_accessibility.h"
#include "widgets/dialogs/wait_dialog.h"
#include "widgets/kit_modal.h"
#include "widgets/payments/payment_notices.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_elided_label.h"

namespace payment_ui_detail {
// Changes copies of the label's own font and palette and sets them back, so the font family and
// the other colours stay as they were. WindowText is the role a QLabel draws its words in. The
// label is returned so that the callers can create and style it in one expression.
QLabel *styled(QLabel *l, int px, const QColor &color, int weight) {
    QFont f = l->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}
} // namespace payment_ui_detail

QLabel *PaymentUi::text(const QString &s, int px, const QColor &color, int weight) {
    auto *l = new QLabel(s);
    // QLabel's default format guesses from the content, so a name holding something like "<b>"
    // would otherwise be drawn as rich text.
    l->setTextFormat(Qt::PlainText);
    return payment_ui_detail::styled(l, px, color, weight);
}

QLabel *PaymentUi::oneLine(const QString &s, int px, const QColor &color, int weight) {
    return payment_ui_detail::styled(new KElidedLabel(s), px, color, weight);
}

QLabel *PaymentUi::badge(const QString &s, const QColor &background, const QString &objectName, const QColor &foreground) {
    auto *l = new QLabel(s);
    l->setTextFormat(Qt::PlainText);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    // The status hue in a shade that the (white) word reads on: the bright greens, ambers and
    // oranges read at 1.6 to 2.9:1.
    const QColor fill = KitColors::darkenedToRead(background, foreground);
    // HexArgb writes the alpha first, so opaque white becomes "#ffffffff" and a translucent colour
    // keeps its transparency.
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 2px 8px; font-weight: 700; font-size: 11px;")
                         .arg(fill.name(QColor::HexArgb), foreground.name(QColor::HexArgb)));
    // Maximum keeps the badge from growing beyond its word, so in a wide row it stays a small box
    // and does not stretch into a bar.
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

QFrame *PaymentUi::card(const QColor &background, const QColor &border) {
    auto *f = new QFrame;
    f->setObjectName(QStringLiteral("paymentCard"));
    // Styled by a property, not the name: callers name their cards ("accountSummary"), which
    // otherwise left them without their white box and border.
    f->setProperty("paymentCard", true);
    // The selector keeps the rule to the card itself. QLabel is a QFrame as well, so a plain
    // "QFrame" rule would also draw a border round each label inside the card.
    f->setStyleSheet(QStringLiteral("QFrame[paymentCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 8px; }")
                         .arg(background.name(QColor::HexArgb), border.name(QColor::HexArgb)));
    return f;
}

QLabel *PaymentUi::icon(const char *name, int px, const QColor &color) {
    QLabel *l = MaterialIcons::label(MaterialIcons::byName(QString::fromLatin1(name)), px, color);
    KitAccessibility::setDecorative(l);
    return l;
}

// The colour tints the icon only; the text is dark grey in both forms. The label handed out
// through textLabel belongs to the returned widget and goes with it, so a caller must not use it
// for longer.
QWidget *PaymentUi::iconLine(const char *iconName, const QString &s, const QColor &color, QLabel **textLabel, bool cutToFit) {
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(icon(iconName, 16, color));
    QLabel *t = cutToFit ? oneLine(s, 13, QColor(0x42, 0x42, 0x42)) : text(s, 13, QColor(0x42, 0x42, 0x42));
    row->addWidget(t, 1);
    if (textLabel)
        *textLabel = t;
    return w;
}

KButton *PaymentUi::button(const QString &label, const char *iconName, const QColor &color, const QString &objectName,
                           std::function<void()> onTap) {
    KButtonOptions o;
    o.onTap = std::move(onTap);
    o.color = color;
    // The label's colour is worked out from the options, so o.color has to be set before this
    // question. Only a fill that gets a white label is darkened; a light fill with a dark label
    // keeps its exact colour.
    if (KButton::labelColorFor(o) == QColor(Qt::white))
        o.color = KitColors::darkenedToRead(color, Qt::white); // the white label reads on its fill
    o.height = 40;
    o.icon = iconName ? MaterialIcons::byName(QString::fromLatin1(iconName)) : char16_t(0);
    o.ignoreBusy = true;
    auto *b = new KButton(label, o);
    b->setObjectName(objectName);
    b->setAccessibleName(label);
    return b;
}

KButton *PaymentUi::refreshButton(QWidget *scope, const QString &objectName, std::function<void()> reload) {
    // Passes a copy of reload, because the shortcut takes the original with std::move further
    // down. Moving it here would leave F5 with an empty function.
    KButton *b = button(QStringLiteral("Refresh"), "refresh", QColor(0x21, 0x96, 0xF3), objectName, reload);
    auto *f5 = new QShortcut(QKeySequence::Refresh, scope);
    // Limits F5 to the focus being within scope. With the default window-wide context, two such
    // pages in one window would make the key ambiguous, and Qt would then activate neither. The
    // shortcut belongs to scope, not to the button.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(f5, &QShortcut::activated, f5, std::move(reload));
    return b;
}

QPointer<QWidget> PaymentUi::showProgress(const QString &waitingFor) {
    // The bare spinner may be given up with Escape; a wait that says what it waits for may not.
    return WaitDialog::show(QStringLiteral("paymentProgress"), waitingFor, waitingFor.isEmpty());
}

bool PaymentUi::progressGivenUp(const QPointer<QWidget> &dialog) { return WaitDialog::givenUp(dialog); }

void PaymentUi::closeProgress(const QPointer<QWidget> &dialog) {
    if (dialog)
        KitModal::close(dialog.data());
}

void PaymentUi::notice(const QString &title, const QString &message, bool success, int durationMs) {
    PaymentNotices::show(title, message, success ? PaymentNotices::kGreen : PaymentNotices::kRed, durationMs);
}

// For example, on a computer two hours ahead of UTC, "2025-03-05T23:30:00Z" becomes 01:30 on 6
// March and reads "06 Mar 2025". The fixed English locale keeps the month names the same whatever
// the system's language is; the pattern, not the locale, sets the order of day and month.
QString PaymentUi::formatDate(const QString &s) {
    const auto dt = TypeUtil::parseDateTime(Json(s));
    if (!dt)
        return s;
    // A time with "Z" or an offset is read as UTC: its day is the one here ("23:30Z" is the next
    // day in South Africa), not the UTC one.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(dt->toLocalTime().date(), QStringLiteral("dd MMM yyyy"));
}

namespace payment_ui_detail {
// A static inside a function is made at the first call, so the order in which source files are
// initialised does not matter. It is returned by reference so that setDatePicker can assign to it;
// an empty function stands for the kit's own dialog.
PaymentUi::DatePicker &datePicker() {
    static PaymentUi::DatePicker picker;
    return picker;
}
} // namespace payment_ui_detail

void PaymentUi::setDatePicker(DatePicker picker) { payment_ui_detail::datePicker() = std::move(picker); }

QCoro::Task<std::optional<QDate>> PaymentUi::pickDate(QDate first, QDate initial, QDate last) {
    // A copy: the stored picker may be replaced while it runs.
    if (const DatePicker pick = payment_ui_detail::datePicker())
        co_return co_await pick(first, initial, last);
    // Reached only when no replacement is set. The dates are taken by value and so live in the
    // coroutine's frame, valid for as long as the dialog is open.
    KDayDialogNames names;
    names.dialog = QStringLiteral("paymentDatePicker");
    names.title = QStringLiteral("Select date");
    names.calendarAccessible = QStringLiteral("Calendar");
    names.cancelAccessible = QStringLiteral("Cancel");
    names.okAccessible = QStringLiteral("OK");
    co_return co_await KDatePickers::pickDay(first, initial, last, std::move(names));
}

std::optional<Money> PaymentUi::shownAmount(const Json &value) {
    return Money::shown(value);
}
