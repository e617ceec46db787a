#pragma once
// The application's language: English, Afrikaans or isiZulu. Restores the stored choice
// ("SELECTED_LANGUAGE", else the device language) at start-up, switches the whole application on
// request (with retries and a fall-back to English), offers a search over the languages for the
// selection screens and asks the backend once a day which languages it serves.
// Registered permanently at start-up.
#include <QList>
#include <QLocale>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/rx.h"

class LanguageDownloadService;

struct LocaleInfo {
    QLocale locale;
    QString name;       // English name
    QString nativeName; // shown first in lists
    QString flag;
    QString languageCode() const;
    QString toString() const; // flag, native name and the English name in parentheses
    bool operator==(const LocaleInfo &o) const { return locale == o.locale; }
};

class LocalizationController : public Controller {
    Q_OBJECT
public:
    static constexpr const char *kLanguageKey = "SELECTED_LANGUAGE";

    LocalizationController();
    ~LocalizationController() override;

    // The language chosen (lists show it as selected as soon as a change starts).
    Rx<QLocale> currentLocale{QLocale(QLocale::English)};
    // The language the application's texts are in (follows currentLocale once a change is applied).
    Rx<QLocale> appliedLocale{QLocale(QLocale::English)};
    Rx<QList<LocaleInfo>> filteredLanguages;
    Rx<QString> searchQuery;
    Rx<bool> isChangingLanguage{false};
    Rx<double> downloadProgress{0.0};
    Rx<QString> downloadingLanguage;


    // The offered languages, in the order of every list: English, Afrikaans, isiZulu.
    static const QList<LocaleInfo> &supportedLanguages();
    static const QList<QLocale> &supportedLocales();
    // The first supported locale with the device locale's language; English otherwise.
    static QLocale resolveLocale(const std::optional<QLocale> &device, const QList<QLocale> &supported);
    // Where the device language comes from (tests replace it).
    static void setDeviceLocaleProvider(std::function<std::optional<QLocale>()> provider);
    static std::optional<QLocale> deviceLocale();

    QString currentLanguageCode() const;
    LocaleInfo currentLocaleInfo() const;
    static std::optional<LocaleInfo> getLocaleInfo(const QString &code);
    bool isRTL() const;
    Qt::LayoutDirection textDirection() const { return isRTL() ? Qt::RightToLeft : Qt::LeftToRight; }

    // Schedules a switch to the language; the switch completes after the next frame.
    QCoro::Task<> changeLanguage(QString code);
    void filterLanguages(const QString &query);
    void clearSearch();

    LanguageDownloadService &downloadService() { return *m_downloads; }

    // Finishes when the start-up load and the daily check have ended (tests).
    bool startupDone() const { return m_loadDone && m_checkDone; }

    void onInit() override;

private:
    // Each load of the stored language and each change the user makes takes the next ticket; only
    // the newest ticket's work applies a language, makes it current or falls back to English, so a
    // choice made while the start-up load runs is never overwritten by it.
    QCoro::Task<> loadSavedLanguage();
    QCoro::Task<> safeLoadLanguage(QString code, quint64 asked);
    void setDefaultLanguage();
    void applyLocale(const QLocale &locale);
    QCoro::Task<> performLocaleUpdate(QLocale locale, QString code, quint64 asked);
    QCoro::Task<bool> safeUpdateLocale(QLocale locale, QString code, quint64 asked);
    QCoro::Task<> completeChange(QString code, quint64 asked);
    bool superseded(quint64 asked) const { return asked != m_languageAsked; }
    QCoro::Task<> checkForLanguageUpdates();
    static QString languageName(const QString &code);
    static QString confirmationText(const QString &code);

    std::unique_ptr<LanguageDownloadService> m_downloads;
    bool m_loadDone = false;
    bool m_checkDone = false;
    QString m_startCode; // the language the start-up load brings in
    quint64 m_languageAsked = 0; // loads of the stored language and changes made so far
};
