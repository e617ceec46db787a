/*
 * Turns attachment paths from replies into full addresses, and sorts out the types, names and
 * sizes of attachment files. addressOf tests a path with plainRelative twice, as written and
 * percent-decoded, before joining it to uploadsBase. The image tests, safeFileName and check do
 * not depend on that route or on each other. Nothing is cached: the base is read from the settings
 * on each call.
 */
#include "services/chat/chat_attachments.h"

#include <QUrl>
#include <algorithm>

#include "core/settings.h"
#include "plugins/i_file_picker.h"

QString ChatAttachments::uploadsBase() {
    QString base = Settings::get(QStringLiteral("chat_uploads_base"), QStringLiteral("https://quorvale.app/api/uploads/")).trimmed();
    // addressOf joins base and path with nothing between them, so a setting of "host/up" has to
    // become "host/up/".
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

namespace chat_attachments_detail {
bool plainRelative(const QString &path) {
    if (path.isEmpty() || path.contains(QLatin1String("://")) || path.startsWith(QLatin1Char('/')) ||
        path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return false;
    // The path ends where a query or a fragment begins ("a/..?x" still climbs).
    qsizetype end = path.size();
    // The earlier mark wins: in "a/b?x#y" the "?" is at 3 and the "#" at 5, so only "a/b" is
    // split.
    for (const QChar mark : {QLatin1Char('?'), QLatin1Char('#')})
        if (const qsizetype at = path.indexOf(mark); at >= 0)
            end = std::min(end, at);
    // Whole parts are compared: "a..b/c" passes, "a/../c" does not.
    for (const QStringView part : QStringView(path).left(end).split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}
} // namespace chat_attachments_detail

QString ChatAttachments::addressOf(const QString &attachmentUrl) {
    const QString path = attachmentUrl.trimmed();
    // Percent-encoded dots and slashes ("%2e%2e%2f") are what the server reads too.
    if (!chat_attachments_detail::plainRelative(path) ||
        !chat_attachments_detail::plainRelative(QUrl::fromPercentEncoding(path.toUtf8())))
        return QString();
    return uploadsBase() + path;
}

bool ChatAttachments::isImageType(const QString &attachmentType) {
    const QString t = attachmentType.toLower();
    return t == QLatin1String("jpg") || t == QLatin1String("jpeg") || t == QLatin1String("png") || t == QLatin1String("gif") ||
           t == QLatin1String("image");
}

bool ChatAttachments::isImageAddress(const QString &address) {
    const QString a = address.toLower();
    return a.endsWith(QLatin1String(".jpg")) || a.endsWith(QLatin1String(".jpeg")) || a.endsWith(QLatin1String(".png")) ||
           a.endsWith(QLatin1String(".gif"));
}

QString ChatAttachments::safeFileName(const QString &name) {
    QString base = name;
    // lastIndexOf gives -1 for a separator that is absent, so a bare name stays whole; "a/b\c.png"
    // cuts at 3 and leaves "c.png".
    const qsizetype cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    // Control characters (a line break in a name on disk) are never sent or shown.
    base.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    base = base.trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QStringLiteral("attachment");
    return base;
}

ChatAttachments::Refusal ChatAttachments::check(const PickedFile &file) {
    // Size comes first, so an oversized file whose bytes were never loaded is TooLarge, not
    // Unreadable.
    if (file.size > kMaxBytes || file.bytes.size() > kMaxBytes)
        return Refusal::TooLarge;
    // An empty file and a partly read one both end here.
    if (file.bytes.isEmpty() || file.bytes.size() != file.size)
        return Refusal::Unreadable;
    return Refusal::None;
}
