#pragma once
// The classroom screens' texts that come in English, Afrikaans and isiZulu: looked up by their
// English form in the language in force; English when there is no translation.
#include <QString>

namespace ClassroomTexts {
QString tr(const char *english);
// The same for a given language code ("en", "af", "zu").
QString tr(const char *english, const QString &languageCode);
} // namespace ClassroomTexts
