/*
 * Picks out a recorded request's leading fields, up to the first one named path, and joins fields
 * into one line of text; a request never sent gives an empty list.
 */
#include "sent_fields.h"

#include <QStringList>

namespace testutil {
Fields ownFields(const StandInRequest &request) {
    Fields out;
    for (const auto &f : request.fields) {
        if (f.first == QLatin1String("path"))
            break;
        out << f;
    }
    return out;
}

Fields ownFields(const std::optional<StandInRequest> &request) { return request ? ownFields(*request) : Fields{}; }

QString show(const Fields &fields) {
    QStringList parts;
    for (const auto &[k, v] : fields)
        parts << k + QLatin1Char('=') + v;
    return parts.join(QStringLiteral(", "));
}
} // namespace testutil
