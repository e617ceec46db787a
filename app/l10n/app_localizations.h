#pragma once
// The catalogue of translated texts: English ("en"), Afrikaans ("af") and isiZulu ("zu"). Texts
// are built in (app_texts.inc, app_messages.inc); language files downloaded from the backend are
// stored but not read for texts. A text missing in Afrikaans or isiZulu reads in English. Screens take the catalogue in force with AppLocalizations::of() and read it
// again when the language changes (LocalizationController::currentLocale).
#include <QString>
#include <QStringList>

#include "core/json.h"

class AppLocalizations {
public:
    enum class Language { En, Af, Zu };
    enum class Text {
#define L10N_TEXT(key, en, af, zu) key,
#include "l10n/app_texts.inc"
#undef L10N_TEXT
    };
    enum class Message {
#define L10N_MESSAGE(key, en, af, zu) key,
#include "l10n/app_messages.inc"
#undef L10N_MESSAGE
    };

    explicit AppLocalizations(Language language) : m_language(language) {}

    // The catalogue of the language in force (the language controller's current locale; English
    // when no controller is registered).
    static AppLocalizations of();
    // True for "en", "af" and "zu" (country parts are ignored: "af_ZA" is supported).
    static bool isSupported(const QString &localeName);
    // The catalogue of a supported language; throws std::invalid_argument naming any other.
    static AppLocalizations lookup(const QString &localeName);

    Language catalogueLanguage() const { return m_language; }
    // A text given in the three languages, in `language`: an empty entry reads in English, as a
    // catalogue text without a translation does.
    static QString inLanguage(Language language, const char *en, const char *af, const char *zu);
    QString languageCode() const;

    QString text(Text t) const;
    QString message(Message m, const QString &value) const;
    // By key name ("selectLanguage"); empty for a key the catalogue does not have.
    QString text(const QString &key) const;
    static bool hasKey(const QString &key);
    static QStringList keys();

    // Simple texts by key: loc.selectLanguage().
#define L10N_TEXT(key, en, af, zu) QString key() const { return text(Text::key); }
#include "l10n/app_texts.inc"
#undef L10N_TEXT
    // Messages with their value: loc.payNow("12.50").
#define L10N_MESSAGE(key, en, af, zu) QString key(const QString &value) const { return message(Message::key, value); }
#include "l10n/app_messages.inc"
#undef L10N_MESSAGE

    // Lays texts over the built-in ones of a language for the run (the program itself does not:
    // tests try through it the texts a control must show whole and as written): every entry whose
    // key the catalogue knows and whose value is non-empty text of at most kMaxMergedTextChars
    // characters replaces that text (messages must keep their "%1"); other entries are ignored.
    // Answers how many texts were taken.
    static int mergeLanguageData(const QString &code, const Json &data);
    // Several times the longest built-in text: anything longer is not a control's text, and
    // drawing it would hold the window.
    static constexpr qsizetype kMaxMergedTextChars = 500;
    // Drops merged texts of one language (empty code: of all).
    static void clearMerged(const QString &code = {});

private:
    Language m_language;
};
