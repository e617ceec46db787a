/*
 * Finds a text by enum value or key name in one of three languages. The tables come from the same
 * include files as the enums, so an enum value is also a row number. of() and lookup() choose the
 * language, and text() and message() then go through resolve(), which prefers a merged text to the
 * built-in one. The merged texts are shared by all catalogue objects of a language, so
 * mergeLanguageData() and clearMerged() also affect objects that exist already.
 */
#include "l10n/app_localizations.h"

#include <QHash>
#include <stdexcept>

#include "controllers/settings/localization_controller.h"
#include "core/console.h"
#include "core/di.h"

namespace app_localizations_detail {
// The texts stand in the order English, Afrikaans, isiZulu, which builtIn() relies on.
struct Row {
    const char *key;
    const char *text[3];
};

const Row kTexts[] = {
#define L10N_TEXT(key, en, af, zu) {#key, {en, af, zu}},
#include "l10n/app_texts.inc"
#undef L10N_TEXT
};
const Row kMessages[] = {
#define L10N_MESSAGE(key, en, af, zu) {#key, {en, af, zu}},
#include "l10n/app_messages.inc"
#undef L10N_MESSAGE
};

// Downloaded texts by language, then key.
QHash<QString, QString> &merged(AppLocalizations::Language l) {
    // Indexed by the Language value, 0 to 2; a fourth language needs a larger array.
    static QHash<QString, QString> maps[3];
    return maps[int(l)];
}

QString builtIn(const Row &row, AppLocalizations::Language l) {
    return AppLocalizations::inLanguage(l, row.text[0], row.text[1], row.text[2]);
}

QString resolve(const Row &row, AppLocalizations::Language l) {
    const auto &m = merged(l);
    const auto it = m.constFind(QString::fromLatin1(row.key));
    return it != m.cend() ? *it : builtIn(row, l);
}

// Built on first use. The stored number is the row in kTexts, which is why text(key) can cast it
// back to Text.
const QHash<QString, int> &textIndex() {
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < int(std::size(kTexts)); ++i)
            h.insert(QString::fromLatin1(kTexts[i].key), i);
        return h;
    }();
    return index;
}
const QHash<QString, int> &messageIndex() {
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < int(std::size(kMessages)); ++i)
            h.insert(QString::fromLatin1(kMessages[i].key), i);
        return h;
    }();
    return index;
}

// Accepts both separators and any case: "af_ZA", "af-ZA" and "AF" all give Af.
std::optional<AppLocalizations::Language> languageOf(const QString &localeName) {
    const QString code = localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (code == QLatin1String("en"))
        return AppLocalizations::Language::En;
    if (code == QLatin1String("af"))
        return AppLocalizations::Language::Af;
    if (code == QLatin1String("zu"))
        return AppLocalizations::Language::Zu;
    return std::nullopt;
}
} // namespace app_localizations_detail

AppLocalizations AppLocalizations::of() {
    // Uses the applied locale, so a language that is picked but not yet in force does not show.
    // lookup() throws if that locale is not one of the three.
    if (auto *c = Di::tryFind<LocalizationController>())
        return lookup(c->appliedLocale.get().name());
    return AppLocalizations(Language::En);
}

bool AppLocalizations::isSupported(const QString &localeName) {
    return app_localizations_detail::languageOf(localeName).has_value();
}

AppLocalizations AppLocalizations::lookup(const QString &localeName) {
    const auto l = app_localizations_detail::languageOf(localeName);
    if (!l)
        throw std::invalid_argument("AppLocalizations: unsupported locale \"" + localeName.toStdString() +
                                    "\"; supported are en, af and zu");
    return AppLocalizations(*l);
}

QString AppLocalizations::languageCode() const {
    switch (m_language) {
    case Language::Af: return QStringLiteral("af");
    case Language::Zu: return QStringLiteral("zu");
    case Language::En: break;
    }
    return QStringLiteral("en");
}

// A null pointer and an empty string both lead to the English text.
QString AppLocalizations::inLanguage(Language language, const char *en, const char *af, const char *zu) {
    const char *t = language == Language::Af ? af : language == Language::Zu ? zu : en;
    return QString::fromUtf8(t && *t ? t : en);
}

QString AppLocalizations::text(Text t) const {
    return app_localizations_detail::resolve(app_localizations_detail::kTexts[int(t)], m_language);
}

// arg() puts the value in place of "%1", so each message needs that mark.
QString AppLocalizations::message(Message m, const QString &value) const {
    return app_localizations_detail::resolve(app_localizations_detail::kMessages[int(m)], m_language).arg(value);
}

// Looks only among the simple texts: a message key gives an empty string here although hasKey()
// answers true for it.
QString AppLocalizations::text(const QString &key) const {
    const auto &index = app_localizations_detail::textIndex();
    const auto it = index.constFind(key);
    return it == index.cend() ? QString() : text(Text(*it));
}

bool AppLocalizations::hasKey(const QString &key) {
    return app_localizations_detail::textIndex().contains(key) || app_localizations_detail::messageIndex().contains(key);
}

QStringList AppLocalizations::keys() {
    QStringList out;
    for (const auto &r : app_localizations_detail::kTexts)
        out << QString::fromLatin1(r.key);
    for (const auto &r : app_localizations_detail::kMessages)
        out << QString::fromLatin1(r.key);
    return out;
}

int AppLocalizations::mergeLanguageData(const QString &code, const Json &data) {
    using namespace app_localizations_detail;
    const auto l = languageOf(code);
    if (!l || !data.is_object())
        return 0;
    // Accepted entries are collected first and laid over the catalogue afterwards; their number is
    // the result.
    QHash<QString, QString> taken;
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (!it.value().is_string())
            continue;
        const QString key = QString::fromStdString(it.key());
        const QString value = it.value().get<QString>();
        if (value.trimmed().isEmpty())
            continue;
        // size() counts UTF-16 units: 500 still pass, 501 do not.
        if (value.size() > kMaxMergedTextChars) {
            Console::line(QStringLiteral("Language file of %1: the text of %2 is too long (%3 characters), kept the built-in one")
                              .arg(code, key)
                              .arg(value.size()));
            continue;
        }
        // A message without "%1" is left out because its value would have nowhere to go.
        if (textIndex().contains(key))
            taken.insert(key, value);
        else if (messageIndex().contains(key) && value.contains(QLatin1String("%1")))
            taken.insert(key, value);
    }
    auto &m = merged(*l);
    // Adds to earlier merges: a repeated key is replaced, and keys absent from this data keep
    // their merged text.
    for (auto it = taken.cbegin(); it != taken.cend(); ++it)
        m.insert(it.key(), it.value());
    return int(taken.size());
}

void AppLocalizations::clearMerged(const QString &code) {
    using namespace app_localizations_detail;
    if (code.isEmpty()) {
        for (auto l : {Language::En, Language::Af, Language::Zu})
            merged(l).clear();
        return;
    }
    // A code outside the three languages clears nothing.
    if (const auto l = languageOf(code))
        merged(*l).clear();
}
