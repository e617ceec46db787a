#pragma once
// The chosen language: the stored "SELECTED_LANGUAGE", else the device language, among English,
// Afrikaans and isiZulu ("en" when neither fits). Registered permanently at start-up.
#include <QList>
#include <QLocale>
#include <functional>
#include <optional>

#include "core/controller.h"
#include "core/rx.h"

class LocalizationController : public Controller {
    Q_OBJECT
public:
    static constexpr const char *kLanguageKey = "SELECTED_LANGUAGE";

    Rx<QLocale> currentLocale{QLocale(QStringLiteral("en"))};


    // The supported languages, in order: "en", "af", "zu".
    static const QList<QLocale> &supportedLocales();
    // The first supported locale with the device locale's language; the first supported one
    // (English) without a device locale or a match.
    static QLocale resolveLocale(const std::optional<QLocale> &device, const QList<QLocale> &supported);
    // Where the device language comes from (tests replace it).
    static void setDeviceLocaleProvider(std::function<std::optional<QLocale>()> provider);
    static std::optional<QLocale> deviceLocale();

    void onInit() override;
};
