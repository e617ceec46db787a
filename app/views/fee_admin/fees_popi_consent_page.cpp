/*
 * Reads a school's data consents, shows them as cards with a switch, and sends a turned switch to
 * the service as a change. loadConsentStatus fills the consent maps, their order and the legal
 * details; rebuild turns that state into one of three stacked pages; a switch on a card calls
 * updateConsent, which reads the status again after a success. The flags m_loading and m_saving
 * and the text m_error decide what rebuild shows, so a change to them has to be followed by a call
 * to it. Both coroutines can outlive the page and check for that after their co_await, before
 * touching a member.
 */
#include "views/fee_admin/fees_popi_consent_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/async.h"
#include "core/toaster.h"
#include "routes/page_registry.h"
#include "services/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "views/fee_admin/fee_admin_replies.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/input/k_switch.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/toasts/snackbar_utils.h"
#include "widgets/utils/layout_reset.h"

namespace fees_popi_consent_page_detail {
// A consent change answered after the page has gone: its snack bar, without the page.
void tellLate(const QString &message, bool ok) {
    Toaster::post({QString(), message, ok ? SnackbarUtils::kGreen : SnackbarUtils::kRed, ToastRequest::Position::Bottom, 3000});
}
const PageRegistry::Add page(QStringLiteral("/fees_popi_consent"), [](const RouteCtx &) { return new FeesPopiConsentPage(); });

const QColor kGrey = KitColors::mutedText;
const QColor kDark(0x21, 0x21, 0x21);

// The fallback stands in for a null value only; an empty text is not null and is not replaced by
// it.
QString textOf(const Json &map, const char *key, const QString &fallback = {}) {
    const Json &v = TypeUtil::field(map, key);
    return v.is_null() ? fallback : TypeUtil::textForm(v);
}
// Only the JSON value true counts. The number 1 or the text "true" reads as false, so a consent is
// not shown as given on a loosely typed reply.
bool isTrue(const Json &map, const char *key) { return TypeUtil::field(map, key) == Json(true); }

QWidget *rounded(QWidget *child, const QColor &colour, const char *name) {
    KRoundedContainerOptions o;
    o.color = colour;
    auto *c = new KRoundedContainer(child, o);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}
// A short text beside a stretch (a consent's name before its badge, the consent date): a wrapped
// label asks for about twenty characters' width there, so "School Fundraising Updates" broke over
// two lines with the card's whole width free. It keeps one line as long as it is no wider than
// this; a longer one still wraps in a small window.
constexpr int kOneLineUpTo = 420;
QLabel *oneLineWhenShort(QLabel *l) {
    l->ensurePolished(); // the style sheet's font size
    // A text 180 px wide gets a minimum of 182 and stays on one line; one of 600 px is held to 420
    // and may wrap. This is a minimum, so the layout can still make the label wider.
    l->setMinimumWidth(std::min(l->fontMetrics().horizontalAdvance(l->text()) + 2, kOneLineUpTo));
    return l;
}
} // namespace fees_popi_consent_page_detail

// A text that does not parse as a date is returned unchanged. Day and month are not padded: 5
// March 2024 reads "5/3/2024". A time of 22:30 UTC on 4 March, read on a machine two hours ahead,
// also gives the 5th.
QString FeesPopiConsentPage::consentDate(const QString &text) {
    const auto when = TypeUtil::parseDateTime(Json(text));
    if (!when)
        return text;
    // The day here: a date-time sent with its time zone is not read by its UTC clock.
    const QDate d = when->toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

FeesPopiConsentPage::FeesPopiConsentPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("feesPopiConsentPage"));
    m_stack = new QStackedWidget();
    auto *loading = new QWidget();
    auto *lc = new QVBoxLayout(loading);
    lc->addWidget(new LoadingIndicator(36), 0, Qt::AlignCenter);
    KTextStyle errorStyle;
    errorStyle.size = 15;
    errorStyle.color = fees_popi_consent_page_detail::kDark;
    // The retry callback is kept by the error view, so it holds a guarded pointer and does nothing
    // once the page has gone.
    QPointer<FeesPopiConsentPage> self(this);
    m_errorBox = new LoadFailedView(QString(), {.button = LoadFailedOptions::Button::Plain,
                                                .messageName = QStringLiteral("consentError"),
                                                .retryName = QStringLiteral("consentRetry"), .onRetry = [self] {
                                                    if (self)
                                                        fireAndForget(self->loadConsentStatus(), QStringLiteral("Consent"));
                                                }, .icon = true, .fill = true, .messageStyle = errorStyle});
    auto *error = m_errorBox;
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A page column in a wide window: across 1920 px a consent's switch stood 1,800 px from its name.
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_content = new QWidget();
    m_content->setMaximumWidth(KitLayout::maxPageWidth);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(16, 16, 16, 16);
    m_contentLayout->setSpacing(12);
    scroll->setWidget(m_content);
    // The order of these three calls sets the indexes rebuild selects by number: 0 the spinner, 1
    // the error, 2 the consents.
    m_stack->addWidget(loading);
    m_stack->addWidget(error);
    m_stack->addWidget(scroll);
    m_keyboard = KeyboardKeeper(m_stack);

    auto *refresh = new QToolButton();
    refresh->setObjectName(QStringLiteral("consentRefresh"));
    refresh->setIcon(MaterialIcons::icon(MaterialIcons::refresh, Qt::white, 22));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    // Refresh stays usable while a read is running; the serial number in loadConsentStatus sorts
    // out the overlapping answers.
    connect(refresh, &QToolButton::clicked, this, [this] { fireAndForget(loadConsentStatus(), QStringLiteral("Consent")); });
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(new PlainAppBar(QStringLiteral("Data Consent Management"), true, QList<QWidget *>{refresh}));
    l->addWidget(m_stack, 1);
    rebuild();
    // QCoro tasks start at once, so this runs up to its first co_await inside the constructor,
    // rebuild included. The stack, the error box and the content layout must therefore exist by
    // now.
    fireAndForget(loadConsentStatus(), QStringLiteral("Consent"));
}

// Gives null for a type that has no card, and also for a switch that has been deleted since, as
// the map holds guarded pointers.
KSwitch *FeesPopiConsentPage::switchFor(const QString &type) const { return m_switches.value(type); }

QCoro::Task<> FeesPopiConsentPage::loadConsentStatus() {
    QPointer<FeesPopiConsentPage> alive(this);
    // Reads can overlap (Refresh pressed again, the read after a change): an earlier one answering
    // last would put back the consents as they stood before.
    const int serial = ++m_loadSerial;
    // The spinner replaces the cards or the error for the length of the read, so no switch can be
    // turned on consents about to be replaced.
    m_loading = true;
    m_error.clear();
    rebuild();
    // Taken before the co_await, so it names whoever asked and not whoever is selected when the
    // answer arrives.
    const SentFor sender = SentFor::now();
    try {
        const Json reply = co_await services::FeesService::instance().getDataConsentStatus();
        // The page is tested first because m_loadSerial is its member. An outdated read leaves
        // m_loading alone: with reads 1 and 2 out, answer 1 finds the serial at 2 and stops, and
        // the spinner stays until answer 2 clears it.
        if (!alive || serial != m_loadSerial)
            co_return;
        if (!sender.stillHere()) { // another school's consents are not shown here
            m_error = QStringLiteral("Failed to load consent status");
        } else if (FeeAdminReplies::succeeded(reply)) {
            // Set only along with newly read consents. updateConsent compares against it, so after
            // a failed read it still names the owner of the older data.
            m_readFor = sender;
            const Json &dataValue = TypeUtil::field(reply, "data");
            // A reply that succeeded but has no object under "data" is treated as an empty one: no
            // cards, not compliant, and the built-in legal texts.
            const Json data = dataValue.is_object() ? dataValue : Json::object();
            // Emptied first, so a consent absent from this reply does not linger from the previous
            // one.
            m_given.clear();
            m_consents.clear();
            m_order.clear();
            const Json &consents = TypeUtil::field(data, "consents");
            if (consents.is_array())
                for (const Json &c : consents) {
                    if (!c.is_object())
                        continue;
                    const QString type = fees_popi_consent_page_detail::textOf(c, "type");
                    m_given[type] = fees_popi_consent_page_detail::isTrue(c, "consent_given");
                    m_consents[type] = c;
                    // A type sent twice gets one card: A, B, A gives the order A, B, with the
                    // values of the second A.
                    if (!m_order.contains(type))
                        m_order << type;
                }
            m_compliant = fees_popi_consent_page_detail::isTrue(data, "popi_compliant");
            const Json &info = TypeUtil::field(data, "popi_info");
            m_info = info.is_object() ? info : Json::object();
        } else {
            m_error = FeeAdminReplies::messageOr(reply, QStringLiteral("Failed to load consent status"));
        }
    } catch (const std::exception &e) {
        // A failed request resumes here after the same wait, so the same test is needed before a
        // member is touched.
        if (!alive || serial != m_loadSerial)
            co_return;
        m_error = QStringLiteral("Error loading consent status: ") + QString::fromUtf8(e.what());
    }
    // Reached by the newest read whatever its outcome; left set, it would keep the spinner up,
    // because rebuild looks at it before the error.
    m_loading = false;
    rebuild();
}

// The type is taken by value so that the coroutine owns it. It comes from the callback of a
// switch, and that switch can be replaced while the request is out.
QCoro::Task<> FeesPopiConsentPage::updateConsent(QString type, bool given) {
    QPointer<FeesPopiConsentPage> alive(this);
    // One change at a time. The switches are disabled meanwhile, and this also stops a call that
    // reaches here by another way.
    if (m_saving)
        co_return;
    // Shown for another school or session: no consent is recorded for the school chosen since on
    // what was read for the last one; the page offers to read the school selected now.
    if (!m_readFor.stillHere()) {
        m_error = QStringLiteral("Failed to load consent status");
        rebuild();
        co_return;
    }
    // Set before rebuild, which then keeps the existing cards and only disables their switches.
    // Building them anew here would replace the very switch whose callback is still running.
    m_saving = true;
    rebuild();
    bool reload = false;
    // Left while the change is out, the page still tells what became of it, but only to whoever made it.
    const SentFor sender = SentFor::now();
    try {
        const Json reply = co_await services::FeesService::instance().updateDataConsent(type, given);
        // From here to the co_return only locals and parameters may be used, since the page's
        // members no longer exist.
        if (!alive) {
            if (sender.stillHere() && !FeeAdminReplies::refusalShown(reply)) {
                const bool ok = FeeAdminReplies::succeeded(reply);
                fees_popi_consent_page_detail::tellLate(
                    ok ? QStringLiteral("Consent updated successfully") : FeeAdminReplies::messageOr(reply, QStringLiteral("Failed to update consent")),
                    ok);
            }
            co_return;
        }
        if (!sender.stillHere()) { // told to no one else, nor kept as the school's now shown
            // Cleared on this early way out too; otherwise later changes would be refused at the
            // top of this method.
            m_saving = false;
            m_error = QStringLiteral("Failed to load consent status");
            rebuild();
            co_return;
        }
        if (FeeAdminReplies::succeeded(reply)) {
            // Recorded at once so that the rebuild below draws the new position before the fresh
            // read arrives. After a failure the map is untouched, and the same rebuild puts the
            // switch back where it was.
            m_given[type] = given;
            // Tested first because operator[] would insert an entry for an unknown type.
            if (m_consents.contains(type))
                m_consents[type]["consent_given"] = given;
            SnackbarUtils::showSuccessSnackbar(this, QStringLiteral("Consent updated successfully"));
            // The consent date and the overall compliance are worked out by the service, so they
            // are read again and not guessed from the switch.
            reload = true;
        } else if (!FeeAdminReplies::refusalShown(reply)) {
            // The comparison below is on the exact text, so the phrase given to stillRunningText
            // has to match the one in the reply; if the two drift apart, the status is no longer
            // read again after a timeout.
            const QString said = FeeAdminReplies::messageOr(reply, QStringLiteral("Failed to update consent"));
            SnackbarUtils::showErrorSnackbar(this, said);
            // No reply in time: the consent may have been recorded; the status read again shows it.
            reload = said == GatewayReply::stillRunningText(QStringLiteral("updating the consent"));
        }
    } catch (const std::exception &e) {
        // Built before the page is tested, because both the late message and the one shown on the
        // page use it.
        const QString said = QStringLiteral("Error updating consent: ") + QString::fromUtf8(e.what());
        if (!alive) {
            if (sender.stillHere())
                fees_popi_consent_page_detail::tellLate(said, false);
            co_return;
        }
        if (!sender.stillHere()) {
            m_saving = false;
            m_error = QStringLiteral("Failed to load consent status");
            rebuild();
            co_return;
        }
        SnackbarUtils::showErrorSnackbar(this, said);
    }
    // Must come before rebuild: while it is set, existing cards are kept and their switches stay
    // disabled.
    m_saving = false;
    rebuild();
    // Started last, when the saving state is over, so the read ends in a full rebuild with working
    // switches.
    if (reload)
        fireAndForget(loadConsentStatus(), QStringLiteral("Consent"));
}

// Looks only at the stacked page now shown. Icons are labels too, drawn as characters of the icon
// font, so they are left out by their font family.
QStringList FeesPopiConsentPage::visibleTexts() const {
    QStringList out;
    const auto labels = m_stack->currentWidget()->findChildren<QLabel *>();
    for (QLabel *l : labels)
        if (!l->text().isEmpty() && l->font().family() != MaterialIcons::family())
            out << l->text();
    return out;
}

void FeesPopiConsentPage::rebuild() {
    using namespace fees_popi_consent_page_detail;
    // A switch turned goes off while its change is saved, and the cards are built again after it
    // and after the load that follows: the keyboard on a switch comes back to its consent's new
    // switch. Retry is left to the stack (its page goes for good).
    QWidget *focus = window()->focusWidget();
    if (!focus || !m_errorBox->isAncestorOf(focus))
        m_keyboard.note();
    // Loading is tested before the error and the error before the content. These early returns
    // leave the cards as they are, and the keyboard position noted above waits for a later call
    // that reaches the end.
    if (m_loading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!m_error.isEmpty()) {
        m_errorBox->setMessage(m_error);
        m_stack->setCurrentIndex(1);
        return;
    }
    // During a save the cards are kept, and only the enabling loop further down has an effect on
    // them. The second half of the test covers a save begun with no switches on the page, where
    // there is nothing to keep.
    if (!m_saving || m_switches.isEmpty()) {
        LayoutReset::clear(m_contentLayout);
        // Has to be emptied before the cards are built, as buildCard enters its new switch here.
        m_switches.clear();
        // Header.
        auto *header = new QWidget();
        auto *hr = new QHBoxLayout(header);
        hr->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("privacy_tip")), 32, QColor(0x19, 0x76, 0xD2)));
        auto *ht = new QVBoxLayout();
        ht->addWidget(FeeAdminUi::text(QStringLiteral("POPI Act Compliance"), 17, kDark, 700));
        ht->addWidget(FeeAdminUi::text(QStringLiteral("Protection of Personal Information Act, 2013"), 12, kGrey));
        hr->addLayout(ht, 1);
        m_contentLayout->addWidget(rounded(header, QColor(0xE3, 0xF2, 0xFD), "consentHeader"));
        // Compliance status.
        auto *status = new QWidget();
        auto *sr = new QHBoxLayout(status);
        const QColor colour = m_compliant ? QColor(0x2E, 0x7D, 0x32) : QColor(0xEF, 0x6C, 0x00);
        sr->addWidget(MaterialIcons::label(m_compliant ? MaterialIcons::checkCircle : MaterialIcons::warning, 30, colour));
        auto *st = new QVBoxLayout();
        // The pending title takes a darker orange than the icon so it reads on the pale box.
        auto *title = FeeAdminUi::text(m_compliant ? QStringLiteral("All Required Consents Obtained") : QStringLiteral("Required Consents Pending"),
                                       15, m_compliant ? colour : QColor(0xA8, 0x43, 0x00), 700);
        title->setObjectName(QStringLiteral("consentComplianceTitle"));
        st->addWidget(title);
        st->addWidget(FeeAdminUi::text(m_compliant ? QStringLiteral("Fee collection can proceed in compliance with POPI Act")
                                                   : QStringLiteral("Please provide consent for required data processing to continue"),
                                       13, kDark));
        sr->addLayout(st, 1);
        m_contentLayout->addWidget(rounded(status, m_compliant ? QColor(0xE8, 0xF5, 0xE9) : QColor(0xFF, 0xF3, 0xE0), "consentCompliance"));
        // Preferences.
        m_contentLayout->addWidget(FeeAdminUi::text(QStringLiteral("Consent Preferences"), 16, kDark, 700));
        m_contentLayout->addWidget(FeeAdminUi::text(QStringLiteral("Control how your personal information is processed for school fee purposes"), 13, kGrey));
        // Cards follow the order in which the reply first named the types.
        for (const QString &type : m_order)
            m_contentLayout->addWidget(buildCard(type));
        // Rights.
        auto *rights = new QWidget();
        auto *rc = new QVBoxLayout(rights);
        auto *rh = new QHBoxLayout();
        rh->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("gavel")), 22, QColor(0x6A, 0x1B, 0x9A)));
        rh->addWidget(FeeAdminUi::text(QStringLiteral("Your Rights Under POPI Act"), 15, kDark, 700), 1);
        rc->addLayout(rh);
        // Without a list of rights the box still appears, with its heading alone.
        const Json &list = TypeUtil::field(m_info, "rights");
        if (list.is_array())
            for (const Json &right : list) {
                auto *r = new QHBoxLayout();
                r->addWidget(MaterialIcons::label(MaterialIcons::check, 16, QColor(0x6A, 0x1B, 0x9A)));
                r->addWidget(FeeAdminUi::text(TypeUtil::textForm(right), 13, kDark), 1);
                rc->addLayout(r);
            }
        m_contentLayout->addWidget(rounded(rights, QColor(0xF3, 0xE5, 0xF5), "consentRights"));
        // Legal information.
        auto *legal = new QWidget();
        auto *lc = new QVBoxLayout(legal);
        auto *lh = new QHBoxLayout();
        lh->addWidget(MaterialIcons::label(MaterialIcons::info, 22, kGrey));
        lh->addWidget(FeeAdminUi::text(QStringLiteral("Legal Information"), 15, kDark, 700), 1);
        lc->addLayout(lh);
        // Each value comes from the reply's legal details if present, otherwise from the text
        // beside it, so the three rows are shown even when no details were sent.
        const QPair<QString, QString> rows[] = {
            {QStringLiteral("Act"), textOf(m_info, "act", QStringLiteral("Protection of Personal Information Act, 2013 (Act 4 of 2013)"))},
            {QStringLiteral("Effective Date"), textOf(m_info, "effective_date", QStringLiteral("1 July 2021"))},
            {QStringLiteral("Purpose"), textOf(m_info, "purpose", QStringLiteral("Regulates the processing of personal information"))}};
        for (const auto &[label, value] : rows) {
            auto *r = new QHBoxLayout();
            auto *ll = FeeAdminUi::text(label + QLatin1Char(':'), 13, kDark, 600);
            ll->setFixedWidth(100);
            r->addWidget(ll);
            r->addWidget(FeeAdminUi::text(value, 13, kDark), 1);
            lc->addLayout(r);
        }
        auto *ack = FeeAdminUi::text(QStringLiteral("By providing consent, you acknowledge that your personal information will be processed in "
                                                    "accordance with the POPI Act and only for the specified purposes."),
                                     11, kGrey);
        // setStyleSheet replaces the whole sheet, so the label's present one is put in front to
        // keep its size and colour.
        ack->setStyleSheet(ack->styleSheet() + QStringLiteral(" font-style: italic;"));
        lc->addWidget(ack);
        m_contentLayout->addWidget(rounded(legal, QColor(0xF5, 0xF5, 0xF5), "consentLegal"));
        // Takes up spare height, so that a short page keeps its boxes together at the top.
        m_contentLayout->addStretch(1);
    }
    // Runs for kept and new cards alike: this is what turns the switches off when a save starts. A
    // switch deleted meanwhile reads as null and is skipped.
    for (const QPointer<KSwitch> &s : m_switches)
        if (s)
            s->setEnabled(!m_saving);
    m_stack->setCurrentIndex(2);
    // Comes last because Qt gives no focus to a disabled widget: the switches must be enabled and
    // their page current before the keyboard returns to one.
    m_keyboard.restore();
}

QWidget *FeesPopiConsentPage::buildCard(const QString &type) {
    using namespace fees_popi_consent_page_detail;
    // value() returns a temporary, which this const reference keeps alive to the end of the
    // method. An unknown type gives a null value, and the card then falls back to the type as its
    // name.
    const Json &c = m_consents.value(type);
    // The position comes from m_given and not from the record's own "consent_given"; updateConsent
    // keeps the two in step.
    const bool given = m_given.value(type, false);
    const bool required = isTrue(c, "required");
    auto *card = new QWidget();
    card->setObjectName(QStringLiteral("consentCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // Orange marks a required consent still missing, green a given one whether required or not,
    // and grey an optional one not given.
    const QString border = required && !given ? QStringLiteral("#FF9800") : (given ? QStringLiteral("#4CAF50") : QStringLiteral("#E0E0E0"));
    card->setProperty("borderColour", border);
    // The selector limits the border to the card itself; bare declarations would be inherited by
    // the labels and other widgets inside it.
    card->setStyleSheet(QStringLiteral("#consentCard { background: white; border: 2px solid %1; border-radius: 10px; }").arg(border));
    auto *col = new QVBoxLayout(card);
    auto *top = new QHBoxLayout();
    auto *texts = new QVBoxLayout();
    auto *titleRow = new QHBoxLayout();
    const QString name = textOf(c, "name", type);
    auto *title = oneLineWhenShort(FeeAdminUi::text(name, 15, kDark, 700));
    title->setObjectName(QStringLiteral("consentName"));
    titleRow->addWidget(title);
    if (required) {
        auto *badge = FeeAdminUi::chip(QStringLiteral("Required"), QColor(0xFF, 0xEB, 0xEE), QColor(0xC6, 0x28, 0x28));
        badge->setObjectName(QStringLiteral("consentRequired"));
        titleRow->addWidget(badge);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(FeeAdminUi::text(textOf(c, "description"), 13, kGrey));
    top->addLayout(texts, 1);
    QPointer<FeesPopiConsentPage> self(this);
    // The callback captures its own copy of the type and a guarded pointer to the page, so it
    // relies on neither this method's argument nor the page still being there.
    auto *sw = new KSwitch(given, [self, type](bool on) {
        if (self)
            fireAndForget(self->updateConsent(type, on), QStringLiteral("Consent"));
    });
    sw->setObjectName(QStringLiteral("consentSwitch_") + type);
    sw->setAccessibleName(name);
    sw->knob()->setAccessibleName(name);
    // The type serves as the key because it is the same on the old card and its replacement,
    // whereas the knob itself is a new object after a rebuild.
    sw->knob()->setProperty(KeyboardKeeper::kKey, type);
    sw->setColors({QColor(0x4C, 0xAF, 0x50), QColor(0xC8, 0xE6, 0xC9), QColor(0x9E, 0x9E, 0x9E), QColor()});
    // Matters for a card built while a save is out, which must not offer a second change.
    sw->setEnabled(!m_saving);
    m_switches[type] = sw;
    top->addWidget(sw, 0, Qt::AlignTop);
    col->addLayout(top);
    const Json &date = TypeUtil::field(c, "consent_date");
    // A date left on a consent that has since been withdrawn is not shown. The method sits inside
    // this block, so it appears only together with a date.
    if (given && !date.is_null()) {
        auto *line = new QFrame();
        line->setFrameShape(QFrame::HLine);
        line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
        col->addWidget(line);
        auto *r = new QHBoxLayout();
        r->addWidget(MaterialIcons::label(MaterialIcons::checkCircle, 14, QColor(0x43, 0xA0, 0x47)));
        auto *when = oneLineWhenShort(FeeAdminUi::text(QStringLiteral("Consented on: ") + consentDate(TypeUtil::textForm(date)), 12, kGrey));
        when->setObjectName(QStringLiteral("consentDate"));
        r->addWidget(when);
        const Json &method = TypeUtil::field(c, "consent_method");
        if (!method.is_null()) {
            auto *via = FeeAdminUi::text(QStringLiteral("via ") + TypeUtil::textForm(method), 12, kGrey);
            via->setObjectName(QStringLiteral("consentMethod"));
            via->setStyleSheet(via->styleSheet() + QStringLiteral(" font-style: italic;"));
            r->addWidget(via);
        }
        r->addStretch(1);
        col->addLayout(r);
    }
    return card;
}
