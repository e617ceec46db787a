#pragma once
// Menu names sent by the backend, shown in the user's language when they are one of the known
// English names (exact match, case and blanks included); any other name is shown as sent.
#include <QString>
#include <optional>

#include "l10n/app_localizations.h"

class DynamicLocalization {
public:
    DynamicLocalization() = delete;
    // The name in the language in force.
    static QString translateMenuName(const QString &menuName);
    static QString translateMenuName(const QString &menuName, const AppLocalizations &catalogue);
    // The text of a catalogue key; none for a key the catalogue does not have.
    static std::optional<QString> translationByKey(const QString &key, const AppLocalizations &catalogue);
};
