/*
 * Loads, switches and restores the language through one chain of coroutines. onInit() starts
 * loadSavedLanguage(), while a user's pick enters by changeLanguage() and goes on in
 * completeChange(); both reach safeUpdateLocale(), which retries performLocaleUpdate() and puts
 * English in force when three attempts fail. currentLocale is the language picked and
 * appliedLocale the one the texts use, so the two can differ while a switch runs. m_languageAsked
 * numbers the loads and changes, and work that finds its number outdated stops without applying
 * its language. The update check runs beside this and changes no language.
 */
#include "controllers/settings/localization_controller.h"

#include <QPointer>
#include <stdexcept>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "services/settings/language_download_service.h"
#include "stores/kv_store.h"

namespace localization_controller_detail {
// Holds the process-wide replacement for the system locale. The function-local static is built on
// first use, so it can be set before a controller exists; while it is empty, deviceLocale() asks
// the system.
std::function<std::optional<QLocale>()> &deviceProvider() {
    static std::function<std::optional<QLocale>()> f;
    return f;
}

// Snack-bar colours of this controller: white text on 80 % opaque red, orange, blue or green.
constexpr quint32 kRed = 0xCCF44336, kRed90 = 0xE6F44336, kOrange = 0xCCFF9800, kBlue = 0xCC2196F3,
                   kGreen = 0xCC4CAF50;

// The icon face's "warning" sign, drawn before the text in its colour (white).
constexpr char16_t kWarningIcon = 0xe002;

// argb carries the opacity in its top byte: 0xE6 in kRed90 is 230 of 255, about 90 %, and 0xCC is
// 204 of 255.
void snack(const QString &title, const QString &message, quint32 argb, ToastRequest::Position where, int ms,
           char16_t icon = 0) {
    Toaster::post({.title = title, .message = message, .argb = argb, .position = where, .durationMs = ms, .icon = icon});
}

// The match is exact and case-sensitive: "af" passes, "af_ZA" and "AF" do not, so a locale name
// must be cut to its language part first. A language added here needs an entry in
// supportedLanguages() too, or currentLocaleInfo() answers English for it.
bool isOffered(const QString &code) {
    return code == QLatin1String("en") || code == QLatin1String("af") || code == QLatin1String("zu");
}

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }
} // namespace localization_controller_detail

// QLocale::name() joins language and territory, as in "af_ZA"; the part before the underscore is
// "af".
QString LocaleInfo::languageCode() const { return locale.name().section(QLatin1Char('_'), 0, 0); }

QString LocaleInfo::toString() const { return flag + QLatin1Char(' ') + nativeName + QStringLiteral(" (") + name + QLatin1Char(')'); }

// Defined here and not in the header because m_downloads is a unique_ptr to a class the header
// only declares; destroying it needs the full type.
LocalizationController::LocalizationController() = default;
LocalizationController::~LocalizationController() = default;


// English has to stay first, since currentLocaleInfo() falls back to the first entry.
const QList<LocaleInfo> &LocalizationController::supportedLanguages() {
    static const QList<LocaleInfo> list{
        {QLocale(QLocale::English), QStringLiteral("English"), QStringLiteral("English"), QStringLiteral("🇿🇦")},
        {QLocale(QLocale::Afrikaans), QStringLiteral("Afrikaans"), QStringLiteral("Afrikaans"), QStringLiteral("🇿🇦")},
        {QLocale(QLocale::Zulu), QStringLiteral("Zulu"), QStringLiteral("IsiZulu"), QStringLiteral("🇿🇦")},
    };
    return list;
}

const QList<QLocale> &LocalizationController::supportedLocales() {
    static const QList<QLocale> list{QLocale(QLocale::English), QLocale(QLocale::Afrikaans), QLocale(QLocale::Zulu)};
    return list;
}

// Compares languages and ignores territories, so a device on af_NA gets the supported Afrikaans
// entry, not its own locale. Without a match the first of `supported` is the answer; the fixed
// English covers the empty list, on which first() must not be called.
QLocale LocalizationController::resolveLocale(const std::optional<QLocale> &device, const QList<QLocale> &supported) {
    if (supported.isEmpty())
        return QLocale(QLocale::English);
    if (device) {
        for (const QLocale &l : supported)
            if (l.language() == device->language())
                return l;
    }
    return supported.first();
}

// Affects later calls of deviceLocale(), so it has to be set before onInit() to influence the
// start-up language. An empty function brings the system locale back.
void LocalizationController::setDeviceLocaleProvider(std::function<std::optional<QLocale>()> provider) {
    localization_controller_detail::deviceProvider() = std::move(provider);
}

std::optional<QLocale> LocalizationController::deviceLocale() {
    if (const auto &f = localization_controller_detail::deviceProvider())
        return f();
    return QLocale::system();
}

// Follows currentLocale, so during a user's switch it already names the new language while the
// texts are still in the old one.
QString LocalizationController::currentLanguageCode() const {
    return currentLocale.get().name().section(QLatin1Char('_'), 0, 0);
}

std::optional<LocaleInfo> LocalizationController::getLocaleInfo(const QString &code) {
    for (const auto &l : supportedLanguages())
        if (l.languageCode() == code)
            return l;
    return std::nullopt;
}

LocaleInfo LocalizationController::currentLocaleInfo() const {
    return getLocaleInfo(currentLanguageCode()).value_or(supportedLanguages().first());
}

bool LocalizationController::isRTL() const {
    const QString c = currentLanguageCode();
    return c == QLatin1String("ar") || c == QLatin1String("he");
}

// The order counts: m_downloads must exist before either coroutine runs. A QCoro task runs at once
// up to its first suspension, so the load has normally set m_startCode before the update check
// begins and may read it.
void LocalizationController::onInit() {
    Controller::onInit();
    m_downloads = std::make_unique<LanguageDownloadService>();
    filteredLanguages.set(supportedLanguages());
    fireAndForget(loadSavedLanguage(), QStringLiteral("Load saved language"));
    fireAndForget(checkForLanguageUpdates(), QStringLiteral("Language update check"));
}

// AppLocalizations::of() picks its catalogue from appliedLocale, so texts fetched after this are
// in the new language.
void LocalizationController::applyLocale(const QLocale &locale) {
    // The texts are the built-in catalogue's: a downloaded language file only makes its language
    // count as available.
    appliedLocale.set(locale);
}

// Sets both locales together but leaves the stored choice alone; safeUpdateLocale() stores "en"
// itself after calling it.
void LocalizationController::setDefaultLanguage() {
    currentLocale.set(QLocale(QLocale::English));
    applyLocale(QLocale(QLocale::English));
}

QCoro::Task<> LocalizationController::loadSavedLanguage() {
    // The controller may be destroyed while the coroutine is suspended. The pointer then turns
    // null, which is why it is tested after the wait before members are used.
    QPointer alive(this);
    const quint64 asked = ++m_languageAsked;
    try {
        KvStore &store = KvStore::instance();
        const QString key = QString::fromLatin1(kLanguageKey);
        QString code;
        // A stored value that is not text goes to the catch block and ends in English. With no
        // stored value the device decides: "zu_ZA" becomes "zu", and no device locale at all
        // becomes "en".
        if (store.contains(key)) {
            const auto stored = store.string(key);
            if (!stored)
                throw std::runtime_error("stored language is not text");
            code = *stored;
        } else {
            const auto device = deviceLocale();
            code = device ? device->name().section(QLatin1Char('_'), 0, 0) : QStringLiteral("en");
        }
        m_startCode = code;
        co_await safeLoadLanguage(code, asked);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error loading saved language: ") + localization_controller_detail::what(e));
        if (alive && !superseded(asked))
            setDefaultLanguage();
    }
    // Set after a failed load as well, so startupDone() does not wait for a success.
    if (alive)
        m_loadDone = true;
}

QCoro::Task<> LocalizationController::safeLoadLanguage(QString code, quint64 asked) {
    QPointer alive(this);
    using namespace localization_controller_detail;
    try {
        if (isOffered(code)) {
            const QLocale locale(code);
            // Applies the texts first and makes the language current afterwards, the reverse of
            // changeLanguage(). When the result is false nothing is left to do here: English is
            // already in force or a newer choice has taken over.
            const bool ok = co_await safeUpdateLocale(locale, code, asked);
            if (alive && ok && !superseded(asked)) // else the user has chosen meanwhile: that choice stays
                currentLocale.set(locale);
            co_return;
        }
        Console::line(QStringLiteral("Language %1 is not supported, using English").arg(code));
        setDefaultLanguage();
        // Only a stored choice earns the notice. A first start on a device with another language,
        // say French, falls to English silently.
        if (KvStore::instance().contains(QString::fromLatin1(kLanguageKey)))
            Clock::singleShot(1000, this, [] {
                snack(QStringLiteral("Language Reset"),
                      QStringLiteral("Your previous language selection is no longer supported. Using English."), kBlue,
                      ToastRequest::Position::Top, 3000);
            });
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error loading language: ") + what(e));
        if (alive && !superseded(asked))
            setDefaultLanguage();
    }
}

// Locale and code are taken by value because the coroutine uses them after suspensions, when a
// caller's own objects could be gone. It applies the language or throws; safeUpdateLocale()
// catches the exception and counts a failed attempt.
QCoro::Task<> LocalizationController::performLocaleUpdate(QLocale locale, QString code, quint64 asked) {
    QPointer alive(this);
    bool available = code == QLatin1String("en");
    if (!available)
        available = co_await m_downloads->isLanguageDownloaded(code);
    if (!available)
        throw std::runtime_error("Language data not available");
    co_await Clock::delay(100);
    if (!alive || superseded(asked)) // a newer choice applies its own language (also after a time-out)
        co_return;
    applyLocale(locale);
    co_await Clock::delay(200);
    Console::line(QStringLiteral("Locale updated to ") + code);
}

QCoro::Task<bool> LocalizationController::safeUpdateLocale(QLocale locale, QString code, quint64 asked) {
    QPointer alive(this);
    using namespace localization_controller_detail;
    // The time limits grow with the attempt: 2000, 3000 and 4000 ms. With pauses of 300 and 600 ms
    // between attempts, English takes over after about 9.9 s when all three time out.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        Console::line(QStringLiteral("Updating locale to %1 (attempt %2/3)").arg(code).arg(attempt));
        try {
            const bool inTime = co_await withTimeout(performLocaleUpdate(locale, code, asked), (attempt + 1) * 1000);
            // performLocaleUpdate() also returns normally when it was superseded, so the ticket is
            // tested before inTime is taken as success.
            if (!alive || superseded(asked))
                co_return false;
            if (inTime)
                co_return true;
            Console::line(QStringLiteral("Locale update attempt %1 timed out").arg(attempt));
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Locale update attempt %1 failed: %2").arg(attempt).arg(what(e)));
        }
        // Superseded: no retry, and no fall-back to English over the newer choice.
        if (!alive || superseded(asked))
            co_return false;
        // No pause after the third attempt, as no retry follows it.
        if (attempt < 3)
            co_await Clock::delay(attempt * 300);
        if (!alive || superseded(asked))
            co_return false;
    }
    // Reached only when all attempts failed and the request is still the newest. Storing "en"
    // keeps the next start from trying the failing language again.
    try {
        setDefaultLanguage();
        KvStore::instance().setString(QString::fromLatin1(kLanguageKey), QStringLiteral("en"));
        // The code is captured by value: this coroutine has usually finished when the message
        // appears half a second later.
        Clock::singleShot(500, this, [code] {
            snack(QStringLiteral("Language Error"),
                  QStringLiteral("Unable to switch to %1. Reverted to English. Please try again later.").arg(code),
                  kOrange, ToastRequest::Position::Bottom, 4000);
        });
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error reverting to English: ") + what(e));
    }
    // completeChange() returns at once on false, so the flag is cleared here; left set, it would
    // make changeLanguage() drop later requests.
    isChangingLanguage.set(false);
    co_return false;
}

// A code outside the list is shown in capitals, "fr" as "FR".
QString LocalizationController::languageName(const QString &code) {
    const auto info = getLocaleInfo(code);
    return info ? info->name : code.toUpper();
}

QString LocalizationController::confirmationText(const QString &code) {
    if (code == QLatin1String("af"))
        return QStringLiteral("Taal suksesvol verander");
    if (code == QLatin1String("zu"))
        return QStringLiteral("Ulimi lushintshwe ngempumelelo");
    return QStringLiteral("Language changed successfully");
}

// Checks the request, downloads the language if it is not there yet, marks it as current and hands
// the rest to completeChange(). Its own task ends before the texts have switched.
QCoro::Task<> LocalizationController::changeLanguage(QString code) {
    QPointer alive(this);
    using namespace localization_controller_detail;
    try {
        if (!isOffered(code)) {
            Console::line(QStringLiteral("Language %1 is temporarily disabled").arg(code));
            snack(QStringLiteral("Language Temporarily Disabled"),
                  QStringLiteral("The language \"%1\" is temporarily disabled due to technical issues. Please use "
                                 "English, Afrikaans, or Zulu.")
                      .arg(code),
                  kRed90, ToastRequest::Position::Bottom, 5000, kWarningIcon);
            setDefaultLanguage();
            co_return;
        }
        if (code == currentLanguageCode()) {
            Console::line(QStringLiteral("Language %1 is already selected").arg(code));
            co_return;
        }
        // A request made during a running change is dropped, not queued.
        if (isChangingLanguage.get())
            co_return;
        bool available = code == QLatin1String("en");
        if (!available)
            available = co_await m_downloads->isLanguageDownloaded(code);
        if (!available) {
            if (!alive)
                co_return;
            downloadingLanguage.set(code);
            downloadProgress.set(0);
            snack(QStringLiteral("Downloading Language"), QStringLiteral("Downloading %1...").arg(languageName(code)),
                  kBlue, ToastRequest::Position::Top, 2000);
            // Named: a capturing lambda made inside a co_await expression has its captures
            // destroyed twice by GCC 12.
            const auto onProgress = [p = QPointer(this)](double v) {
                // Progress may be reported after the controller is gone, hence the guarded pointer
                // instead of a plain `this`.
                if (p)
                    p->downloadProgress.set(v);
            };
            // The error callback captures nothing, so it can stay inside the co_await expression.
            const bool ok = co_await m_downloads->downloadLanguage(
                code, [](const QString &error) { Console::line(QStringLiteral("Language download error: ") + error); },
                onProgress);
            if (!alive)
                co_return;
            // Reset before the result is looked at, so the download display ends on success and on
            // failure alike.
            downloadingLanguage.set(QString());
            downloadProgress.set(0);
            if (!ok) {
                snack(QStringLiteral("Download Failed"),
                      QStringLiteral("Failed to download %1. Please check your connection and try again.")
                          .arg(languageName(code)),
                      kRed, ToastRequest::Position::Bottom, 3000);
                co_return;
            }
        }
        // From here the lists show the new language, while the texts wait for applyLocale().
        isChangingLanguage.set(true);
        currentLocale.set(QLocale(code));
        const quint64 asked = ++m_languageAsked; // a start-up load still running no longer applies its language
        // Runs from the event loop, so the catch block below does not cover completeChange(),
        // which handles its own exceptions.
        Clock::singleShot(0, this, [this, code, asked] {
            fireAndForget(completeChange(code, asked), QStringLiteral("Language change"));
        });
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error changing language: ") + what(e));
        if (alive) {
            // The exception may have come after the flag was set.
            isChangingLanguage.set(false);
            snack(QStringLiteral("Error"), QStringLiteral("Failed to change language. Please try again."), kRed,
                  ToastRequest::Position::Bottom, 3000);
        }
    }
}

QCoro::Task<> LocalizationController::completeChange(QString code, quint64 asked) {
    QPointer alive(this);
    using namespace localization_controller_detail;
    // C++ allows no co_await inside a catch block, so the handler only notes the failure and the
    // reload happens after it.
    bool failed = false;
    try {
        co_await Clock::delay(200);
        if (!alive)
            co_return;
        const bool ok = co_await safeUpdateLocale(QLocale(code), code, asked);
        // On false, safeUpdateLocale() has already dealt with the fall-back, so neither storing
        // nor a confirmation may follow.
        if (!alive || !ok)
            co_return;
        // Stored only once the language is applied, so one that cannot be loaded is not
        // remembered. A failed write is logged and the language stays for this run.
        if (!KvStore::instance().setString(QString::fromLatin1(kLanguageKey), code))
            Console::line(QStringLiteral("Could not store the language choice"));
        co_await Clock::delay(500);
        if (!alive)
            co_return;
        const QString shown = currentLanguageCode();
        snack(QStringLiteral("✅ ") + languageName(code), confirmationText(shown), kGreen, ToastRequest::Position::Top,
              2000);
        isChangingLanguage.set(false);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error completing language change: ") + what(e));
        failed = true;
    }
    if (failed && alive) {
        // Cleared before the reload because a successful load does not touch the flag. The reload
        // takes a new ticket, which outdates what is left of the failed change.
        isChangingLanguage.set(false);
        co_await loadSavedLanguage();
    }
}

QCoro::Task<> LocalizationController::checkForLanguageUpdates() {
    QPointer alive(this);
    try {
        const QString last = KvStore::instance().getString(QString::fromLatin1(LanguageDownloadService::kLastCheckKey));
        bool due = true;
        // An empty value counts as never checked. An unreadable one throws, which skips the check
        // for this start.
        if (!last.isEmpty()) {
            const QDateTime at = QDateTime::fromString(last, Qt::ISODateWithMs);
            if (!at.isValid())
                throw std::runtime_error("unreadable LAST_VERSION_CHECK");
            // Whole hours are compared: 86399 s divides to 23 and is not due, 86400 s gives 24 and
            // is. A time in the future gives a negative count and is not due either.
            due = at.secsTo(Clock::now()) / 3600 >= 24;
        }
        if (due) {
            const auto languages = co_await m_downloads->checkForUpdates();
            if (!alive)
                co_return;
            Console::line(QStringLiteral("Backend offers %1 languages").arg(languages.size()));
            // The list usually comes back before the start-up load has made its language
            // current: the language it brings in is the one the texts are for.
            const QString code = m_loadDone ? currentLanguageCode() : m_startCode;
            bool update = false;
            // English counts as available without a download, so it is not asked about. An update
            // found for another language is only logged here.
            if (code != QLatin1String("en"))
                update = co_await m_downloads->needsUpdate(code);
            if (update)
                Console::line(QStringLiteral("Language %1 has an update").arg(code));
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error checking for language updates: ") + localization_controller_detail::what(e));
    }
    if (alive)
        m_checkDone = true;
}

// Matches part of the English name, the native name or the code, ignoring case: "isi" finds Zulu
// through "IsiZulu". The query is not trimmed, and no match gives an empty list.
void LocalizationController::filterLanguages(const QString &query) {
    searchQuery.set(query);
    if (query.isEmpty()) {
        filteredLanguages.set(supportedLanguages());
        return;
    }
    const QString q = query.toLower();
    QList<LocaleInfo> out;
    for (const LocaleInfo &l : supportedLanguages())
        if (l.name.toLower().contains(q) || l.nativeName.toLower().contains(q) || l.languageCode().toLower().contains(q))
            out << l;
    filteredLanguages.set(out);
}

void LocalizationController::clearSearch() {
    searchQuery.set(QString());
    filteredLanguages.set(supportedLanguages());
}
