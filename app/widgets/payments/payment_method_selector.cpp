/*
 * Shows the payment methods as cards that act like radio buttons and keeps one current selection.
 * The constructor puts up a loading view and starts a read of the school's settings; the gateway
 * type in the reply decides which cards exist and may replace the selection before the owner is
 * told. After that a click, a key or an assistive press takes one path: the card's onTap calls
 * selectMethod(), which stores the key, rebuilds the body and then notifies. A card's selected
 * look is fixed when it is built, so a change of selection replaces the cards, and a pointer to
 * one is good only until the next rebuild.
 */
#include "widgets/payments/payment_method_selector.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "core/async.h"
#include "services/payments/payment_session.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "widgets/kit_accessibility.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"

namespace payment_method_selector_detail {
const QColor kGrey = QColor(0x9E, 0x9E, 0x9E);
const QColor kBadgeGreen = QColor(0x2E, 0x7D, 0x32);
const QColor kBadgeBlue = QColor(0x15, 0x65, 0xC0);

// Holds pointers to string literals, which live as long as the program, so it can be returned by
// value with nothing to free.
struct OptionText {
    const char *title;
    const char *icon;
    const char *line;
};
// Any key other than kOffice gets the online wording; rebuild() passes only the two known keys.
OptionText textOf(const QString &key) {
    if (key == QLatin1String(PaymentMethodSelector::kOffice))
        return {"Pay at School Office", "account_balance", "Pay cash or EFT at the school finance office"};
    return {"Pay Online", "credit_card", "Credit/debit card or instant EFT via Netcash"};
}
} // namespace payment_method_selector_detail

PaymentMethodOption::PaymentMethodOption(const QString &key, bool selected, const QColor &accent, QWidget *parent)
    : QFrame(parent), m_key(key), m_selected(selected) {
    using namespace payment_method_selector_detail;
    const OptionText t = textOf(key);
    // This name does two jobs: the style sheet below selects on it, and
    // PaymentMethodSelector::option() finds the card by it. Change the prefix in both places
    // together.
    setObjectName(QStringLiteral("paymentOption_") + key);
    setAccessibleName(QString::fromLatin1(t.title));
    setAccessibleDescription(QString::fromLatin1(t.line));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    KitAccessibility::setPressable(this, [this] { tap(); }, QAccessible::RadioButton);
    KitAccessibility::setChecked(this, selected);
    const QColor mark = selected ? accent : kGrey;
    // Selecting by id keeps the border and background on this frame and off the labels inside it.
    // Focus adds one pixel to the border in either state (2 to 3 when selected, 1 to 2 when not),
    // so the focused card can be told apart from the selected one.
    setStyleSheet(selected ? QStringLiteral("#%1 { background: %2; border: 2px solid %3; border-radius: 8px; }"
                                            "#%1:focus { border: 3px solid %3; }")
                                 .arg(objectName(), KitColors::css(KitColors::withAlpha(accent, 0.05)), KitColors::css(accent))
                           : QStringLiteral("#%1 { background: transparent; border: 1px solid %2; border-radius: 8px; }"
                                            "#%1:focus { border: 2px solid %3; }")
                                 .arg(objectName(), KitColors::css(KitColors::withAlpha(kGrey, 0.3)), KitColors::css(accent)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    m_titleRow = new QHBoxLayout();
    m_titleRow->setSpacing(8);
    m_titleRow->addWidget(SettingsUi::icon(selected ? "radio_button_checked" : "radio_button_unchecked", 22, mark));
    m_titleRow->addWidget(SettingsUi::icon(t.icon, 22, mark));
    auto *title = SettingsUi::label(QString::fromLatin1(t.title), 15, QColor(0x21, 0x21, 0x21), 600);
    title->setObjectName(QStringLiteral("paymentOptionTitle"));
    m_titleRow->addWidget(title);
    // The stretch must stay the last item of the row: setBadge() places the badge by counting back
    // from it.
    m_titleRow->addStretch(1);
    column->addLayout(m_titleRow);
    // The secondary grey: it reads at 4.5:1 or better on the selected option's tint too.
    auto *line = SettingsUi::label(QString::fromLatin1(t.line), 12, KitColors::mutedText);
    line->setObjectName(QStringLiteral("paymentOptionLine"));
    line->setWordWrap(true);
    // Indents the line to start under the title: two icons of 22 and two gaps of 8 make 60. Change
    // it along with the icon size or the row spacing.
    line->setContentsMargins(60, 0, 0, 0);
    column->addWidget(line);
}

// Each call adds another label and leaves an earlier one in place. rebuild() calls it at most once
// for a card, as its two badge conditions name different keys.
void PaymentMethodOption::setBadge(const QString &text, const QColor &color) {
    m_badge = text;
    // The word in its colour, darkened where needed to read on its own tint (with a margin: the
    // small bold type's smoothed edges read fainter than its colour).
    const QColor tint = KitColors::withAlpha(color, 0.1);
    const QColor word = KitColors::darkenedToRead(color, KitColors::over(tint, Qt::white), 5.0).toRgb();
    auto *badge = SettingsUi::label(text, 11, word, 700);
    badge->setObjectName(QStringLiteral("paymentOptionBadge"));
    // The style sheet names the badge's colour again: set alone, the tint dropped it and the word was black.
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 4px; padding: 2px 6px;")
                             .arg(KitColors::css(tint), KitColors::css(word)));
    // The row holds two icons, the title and the stretch, so count() is 4 and the badge goes in at
    // index 3, after the title and before the stretch.
    m_titleRow->insertWidget(m_titleRow->count() - 1, badge);
}

// The selector's handler may replace this card while it runs. The card still exists when the
// handler returns, because rebuild() defers the deletion.
void PaymentMethodOption::tap() {
    if (onTap)
        onTap();
}

// Only a left release inside the card counts, so a payer can press, drag off the card and let go
// without choosing it.
void PaymentMethodOption::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        tap();
    QFrame::mouseReleaseEvent(e);
}

void PaymentMethodOption::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        tap();
        return;
    }
    // Other keys go to the base class, which leaves them unaccepted, so a parent can still act on
    // them.
    QFrame::keyPressEvent(e);
}

PaymentMethodSelector::PaymentMethodSelector(QColor accentColor, QString selectedMethod,
                                             std::function<void(QString)> onMethodSelected, QWidget *parent)
    : QWidget(parent), m_accent(accentColor), m_onSelected(std::move(onMethodSelected)) {
    setObjectName(QStringLiteral("paymentMethodSelector"));
    setAccessibleName(QStringLiteral("Payment Method"));
    m_selection = selectedMethod;
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // m_loading starts out true, so this first build shows the spinner. m_layout has to exist by
    // now, since rebuild() adds the body to it.
    rebuild();
    fireAndForget(loadPaymentSettings(), QStringLiteral("PaymentMethodSelector settings"));
}

// Along with showsOffice(), this is an exact match on the gateway type. "both" satisfies the two
// of them; a value that is none of the three known ones satisfies neither, and the body then has a
// heading and no cards.
bool PaymentMethodSelector::showsOnline() const {
    return m_gatewayType == QLatin1String("netcash") || m_gatewayType == QLatin1String("both");
}

bool PaymentMethodSelector::showsOffice() const {
    return m_gatewayType == QLatin1String("manual") || m_gatewayType == QLatin1String("both");
}

// Searches the current body, not the whole selector: just after a rebuild the old body is still a
// child awaiting deletion, and its cards carry the same names.
PaymentMethodOption *PaymentMethodSelector::option(const QString &key) const {
    return m_body ? m_body->findChild<PaymentMethodOption *>(QStringLiteral("paymentOption_") + key) : nullptr;
}

// Reads the gateway type, settles the selection and tells the owner. The selector may be destroyed
// during the request, so no member is touched after the await until `alive` has been checked.
QCoro::Task<> PaymentMethodSelector::loadPaymentSettings() {
    QPointer<PaymentMethodSelector> alive(this);
    // Taken before the request goes out, so that the state it was sent under can be compared with
    // the state when the reply arrives.
    const SentFor sentFor = SentFor::now();
    const QString sid = PaymentSession::schoolIdText();
    // "services/fees/getSettings.php": the school's payment settings; the whole reply is read so
    // that its "success" and its "data" (or "settings") can be told apart.
    Json params = Json::object();
    params["SID"] = sid;
    CallOptions options;
    options.shouldShowPopup = false;
    options.succeededMappingKey = QString();
    options.context = this;
    const GatewayReply reply = co_await HttpService::instance().send(std::move(params), QStringLiteral("services/fees/getSettings.php"), options);
    if (!alive)
        co_return;
    if (!sentFor.unchanged()) {
        // Signed out, another user signed in or another school chosen meanwhile: the methods of
        // the school asked about are not offered at this one. They are read again for now.
        fireAndForget(loadPaymentSettings(), QStringLiteral("PaymentMethodSelector settings"));
        // m_loading is still true here, so the spinner stays and selectMethod() keeps refusing
        // until the repeated read ends. The owner is not notified for this reply.
        co_return;
    }
    // Stands whenever the reply is undelivered, is not an object, lacks a true "success" or names
    // no type: a failed read offers both methods and leaves the owner's selection as it was.
    QString type = QStringLiteral("both");
    const Json &value = reply.value;
    if (reply.delivered() && value.is_object() && TypeUtil::field(value, "success") == Json(true)) {
        const Json &data = TypeUtil::field(value, "data");
        const Json &settings = !data.is_null() ? data : TypeUtil::field(value, "settings");
        const Json &t = TypeUtil::field(settings, "payment_gateway_type");
        if (!t.is_null())
            type = TypeUtil::textForm(t);
    }
    m_gatewayType = type;
    // A school with one method has it chosen: left with the owner's other method, a school that
    // takes online payments only showed no option chosen and the owner recorded a pay-at-office order.
    if (type == QLatin1String(kOffice))
        m_selection = QString::fromLatin1(kOffice);
    else if (type == QLatin1String(kOnline))
        m_selection = QString::fromLatin1(kOnline);
    // Must be cleared before rebuild(), which would otherwise draw the spinner again.
    m_loading = false;
    rebuild();
    // The owner may destroy this selector from inside the callback. The local copy keeps the
    // callable alive while it runs, and no member is used afterwards.
    const auto notify = m_onSelected;
    if (notify)
        notify(m_selection);
}

// Ignores a key while the settings are loading, a key already selected and a key with no card, so
// the owner hears only of real changes to a method on offer.
void PaymentMethodSelector::selectMethod(const QString &key) {
    if (m_loading || key == m_selection || !option(key))
        return;
    m_selection = key;
    rebuild();
    // The card that had the focus was hidden by the rebuild; without this a keyboard user would
    // lose their place in the form.
    if (auto *o = option(key))
        o->setFocus();
    const auto notify = m_onSelected;
    if (notify)
        notify(key);
}

// Replaces the whole body from m_loading, m_gatewayType and m_selection, so those have to be up to
// date before the call.
void PaymentMethodSelector::rebuild() {
    using namespace payment_method_selector_detail;
    if (m_body) {
        // Hiding takes the old body out of the layout at once. Its deletion has to wait, because
        // the tapped card may still be on the call stack, and the key passed to selectMethod() is
        // held in that card's onTap.
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (m_loading) {
        auto *spinner = new LoadingIndicator(24, m_body);
        spinner->setObjectName(QStringLiteral("paymentMethodLoading"));
        spinner->setAccessibleName(QStringLiteral("Loading"));
        column->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
        auto *heading = SettingsUi::label(QStringLiteral("Payment Method"), 16, QColor(0x21, 0x21, 0x21), 600);
        heading->setObjectName(QStringLiteral("paymentMethodHeading"));
        KitAccessibility::setRole(heading, QAccessible::Heading);
        column->addWidget(heading);
        const bool online = showsOnline();
        const bool office = showsOffice();
        for (const char *key : {kOnline, kOffice}) {
            const QString k = QString::fromLatin1(key);
            if ((k == QLatin1String(kOnline) && !online) || (k == QLatin1String(kOffice) && !office))
                continue;
            auto *o = new PaymentMethodOption(k, m_selection == k, m_accent, m_body);
            // Badges depend on what is offered: with "both", the online card says "Instant"; with
            // "manual", the office card says "Only Option"; with "netcash", the single card has
            // none.
            if (k == QLatin1String(kOnline) && office)
                o->setBadge(QStringLiteral("Instant"), kBadgeGreen);
            if (k == QLatin1String(kOffice) && !online)
                o->setBadge(QStringLiteral("Only Option"), kBadgeBlue);
            // Capturing `this` holds because the card is a descendant of the selector and is
            // destroyed with it.
            o->onTap = [this, k] { selectMethod(k); };
            column->addWidget(o);
        }
    }
    m_layout->addWidget(m_body);
}
