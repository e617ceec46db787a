/*
 * Turns a parent's stored number or e-mail address into a URL, hands it to the desktop's launcher,
 * and shows a snack bar when nothing opened. Building the URL has three outcomes: no value when
 * nothing is stored, an empty URL when the stored text is refused, and a URL to open. The contact
 * coroutine relies on that difference to choose between the missing-value text and the cannot-open
 * text. Numbers for calls and SMS are checked as stored, before their prefix is rewritten. No
 * state is kept between calls.
 */
#include "controllers/classroom/contact_links.h"

#include <exception>

#include "controllers/classroom/classroom_texts.h"
#include "core/console.h"
#include "core/settings.h"
#include "core/toaster.h"
#include "models/identity/parents_details_model.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"

namespace contact_links_detail {
// A plain one-line snack bar at the bottom.
void say(const QString &text) {
    Toaster::post({.message = text, .argb = 0xFF323232, .durationMs = 3000});
}

// Whether the stored text can stand alone as the address of a mailto link: nothing that would
// start a query or fragment, add a recipient or smuggle in an encoded character.
bool isPlainEmail(const QString &email) {
    for (const QChar c : email)
        if (c.isSpace() || c.category() == QChar::Other_Control || QStringView(u"?&#,;%").contains(c))
            return false;
    return true;
}

// Whether the stored number is only a number as people write one (digits, blanks, "+", "-", "(",
// ")", "."): anything else after "tel:" or "sms:" could carry a message body, a second recipient
// or another address, and is not a number to call.
bool isPlainNumber(const QString &cell) {
    // Allowed signs alone do not make a number: "+ ()" passes every test in the loop and is still
    // refused, because this flag stays false.
    bool digit = false;
    for (const QChar c : cell) {
        // The range takes ASCII digits only; digits of other scripts, which QChar::isDigit
        // accepts, fall through to the refusal.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else if (c != QLatin1Char(' ') && !QStringView(u"+-().").contains(c))
            return false;
    }
    return digit;
}
} // namespace contact_links_detail

QString ContactLinks::nameLine(const ParentsDetailsModel &p) { return p.title + QLatin1Char(' ') + p.name + QLatin1Char(' ') + p.surname; }

QString ContactLinks::relationshipText(const ParentsDetailsModel &p) {
    if (!p.relationship.isEmpty())
        return p.relationship;
    return p.title == QLatin1String("Mr") ? QStringLiteral("Male") : QStringLiteral("Female");
}

QString ContactLinks::dialNumber(const QString &cell) {
    // "082 555" becomes "+2782 555". A number without a leading zero, such as "+27 82 555", passes
    // unchanged.
    if (cell.startsWith(QLatin1Char('0')))
        return QStringLiteral("+27") + cell.mid(1);
    return cell;
}

QString ContactLinks::whatsAppNumber(const QString &cell) {
    QString n = cell;
    // Blanks go before the test, so " 082 555" still shows its zero and becomes "2782555".
    n.remove(QLatin1Char(' '));
    if (n.startsWith(QLatin1Char('0')))
        n = QStringLiteral("27") + n.mid(1);
    return n;
}

std::optional<QUrl> ContactLinks::address(ContactKind kind, const ParentsDetailsModel &p) {
    switch (kind) {
    case ContactKind::Call:
        // An empty number gives no value rather than an empty URL, so that contact() says the
        // number is missing and not that the call failed.
        if (p.cell.isEmpty())
            return std::nullopt;
        if (!contact_links_detail::isPlainNumber(p.cell))
            return QUrl();
        return QUrl(QStringLiteral("tel:") + dialNumber(p.cell));
    case ContactKind::Sms:
        if (p.cell.isEmpty())
            return std::nullopt;
        if (!contact_links_detail::isPlainNumber(p.cell))
            return QUrl();
        return QUrl(QStringLiteral("sms:") + dialNumber(p.cell));
    case ContactKind::WhatsApp: {
        if (p.cell.isEmpty())
            return std::nullopt;
        QString host = Settings::get(QStringLiteral("whatsapp_chat_host"), QStringLiteral("https://wa.me")).trimmed();
        // The slash is added again below, so a host stored with one or more trailing slashes still
        // gets exactly one before the digits.
        while (host.endsWith(QLatin1Char('/')))
            host.chop(1);
        // Only the digits and a plus of the number reach the path.
        QString digits;
        for (const QChar c : whatsAppNumber(p.cell))
            if (c.isDigit() || c == QLatin1Char('+'))
                digits += c;
        return QUrl(host + QLatin1Char('/') + digits);
    }
    case ContactKind::Email: {
        const QString email = p.email.trimmed();
        if (email.isEmpty())
            return std::nullopt;
        if (!contact_links_detail::isPlainEmail(email))
            return QUrl();
        return QUrl(QStringLiteral("mailto:") + email);
    }
    }
    return std::nullopt;
}

QString ContactLinks::missingText(ContactKind kind) {
    switch (kind) {
    case ContactKind::Call: return QStringLiteral("No phone number available");
    case ContactKind::Sms: return QStringLiteral("No phone number available for SMS");
    case ContactKind::WhatsApp: return QStringLiteral("No phone number available for WhatsApp");
    case ContactKind::Email: return QStringLiteral("No email address available");
    }
    return {};
}

QString ContactLinks::cannotOpenText(ContactKind kind) {
    switch (kind) {
    case ContactKind::Call: return ClassroomTexts::tr("Unable to launch phone call");
    case ContactKind::Sms: return QStringLiteral("Unable to launch SMS");
    case ContactKind::WhatsApp: return QStringLiteral("Unable to launch WhatsApp");
    case ContactKind::Email: return QStringLiteral("Unable to launch email");
    }
    return {};
}

QCoro::Task<bool> ContactLinks::contact(ContactKind kind, ParentsDetailsModel parent) {
    const std::optional<QUrl> url = address(kind, parent);
    if (!url) {
        contact_links_detail::say(missingText(kind));
        co_return false;
    }
    if (url->isEmpty()) {
        contact_links_detail::say(cannotOpenText(kind));
        co_return false;
    }
    auto launcher = Plugins::get<IUrlLauncher>();
    // Stays false when there is no launcher, when the launcher declines, when launch() returns
    // false and when either call throws, so the one test at the end covers all of these with the
    // same message.
    bool opened = false;
    try {
        bool can = false;
        if (launcher)
            can = co_await launcher->canLaunch(*url);
        if (can) {
            const LaunchMode mode = kind == ContactKind::WhatsApp || kind == ContactKind::Email ? LaunchMode::ExternalApplication
                                                                                              : LaunchMode::PlatformDefault;
            opened = co_await launcher->launch(*url, mode);
        }
    } catch (const std::exception &e) {
        // The exception ends here: its text goes to the console, and the user gets the general
        // message below.
        Console::line(QStringLiteral("Contact parents: ") + QString::fromUtf8(e.what()));
    }
    if (!opened)
        contact_links_detail::say(cannotOpenText(kind));
    co_return opened;
}
