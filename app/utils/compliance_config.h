#pragma once
// The content filter for suggested videos: a title and author pass when they name no blocked word
// and name an educational topic (or the author is a known educational channel).
#include <QString>

namespace ComplianceConfig {
// Plain substring tests on the lower-cased texts: a word also matches inside a longer one.
bool isEducationalContent(const QString &title, const QString &author);
} // namespace ComplianceConfig
