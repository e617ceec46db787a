/*
 * Holds one process-wide set of hooks, empty until filled, and matches e-mail addresses against a
 * developer list read from the settings on each call.
 */
#include "widgets/builders/page_frame_env.h"

#include "core/settings.h"

namespace PageFrameEnv {
Hooks &hooks() {
    static Hooks h;
    return h;
}

// Assigns into the same object, so references already taken from hooks() stay valid.
void resetForTests() { hooks() = Hooks{}; }

QStringList developerAccounts() {
    QStringList out;
    const QStringList parts = Settings::get(QStringLiteral("developer_accounts")).split(QLatin1Char(','));
    for (const QString &p : parts) {
        const QString t = p.trimmed();
        // Blank parts are dropped: "a, ,b" gives a and b, and an empty setting gives no accounts.
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

bool isDeveloper(const QString &email) {
    // An address is the same in any case ("Dev@School.Test" is dev@school.test).
    const QString mine = email.trimmed();
    return !mine.isEmpty() && developerAccounts().contains(mine, Qt::CaseInsensitive);
}
} // namespace PageFrameEnv
