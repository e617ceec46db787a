// Names that come from outside (an attachment's name, a backend's reference, a class or term name)
// made into file names: whatever the text, the name is one plain entry of a folder — not empty,
// no folder part, not "." or "..", no control character — so a file saved under it stays in the
// folder chosen for it. An attachment's address from a reply, and the address of a news or note
// file named by a reply, stay under their folder's address. Byte 0 picks the name maker; the rest
// is the text.
#include <QUrl>

#include "fuzz_target.h"
#include "models/marks/marks_export.h"
#include "models/marks/report_card_model.h"
#include "services/chat/chat_attachments.h"
#include "utils/fee_admin/fee_admin_rules.h"
#include "utils/news/news_media.h"
#include "utils/notes/note_rules.h"
#include "utils/urls.h"

namespace file_names_fuzz_detail {
void plainEntry(const QString &name, const QString &input) {
    const QByteArray detail = input.toUtf8() + " -> " + name.toUtf8();
    fuzzCheck(!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."), detail);
    fuzzCheck(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')), detail);
    for (const QChar c : name)
        fuzzCheck(c.unicode() >= 0x20 && c.unicode() != 0x7F, detail);
}

// The address made for `input` lies in the folder whose address `folder` is (the same address made
// for a plain name, without that name).
void inFolder(const QString &address, const QString &folder, const QString &input) {
    const QUrl url(address), base(folder);
    const QByteArray detail = input.toUtf8() + " -> " + address.toUtf8();
    fuzzCheck(url.scheme() == base.scheme() && url.host() == base.host() && url.port() == base.port(), detail);
    const QString resolved = url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyDecoded);
    fuzzCheck(resolved.startsWith(base.path()), detail + " resolves to " + resolved.toUtf8());
}

void mediaAddresses(const QString &input) {
    const QString segment = URLS::encodeSegment(input);
    fuzzCheck(segment != QLatin1String(".") && segment != QLatin1String("..") && !segment.contains(QLatin1Char('/')) &&
                  !segment.contains(QLatin1Char('?')) && !segment.contains(QLatin1Char('#')),
              input.toUtf8() + " -> " + segment.toUtf8());
    const QString school = QStringLiteral("501");
    const auto folderOf = [](const QString &address) { return address.left(address.size() - 1); };
    const QString x = QStringLiteral("x");
    const QString notes = QStringLiteral("Notes");
    inFolder(NoteRules::mediaUrl(notes, input), folderOf(NoteRules::mediaUrl(notes, x)), input);
    inFolder(NewsMedia::voiceNoteUrl(input, school), folderOf(NewsMedia::voiceNoteUrl(x, school)), input);
    // A full address of another kind is used as it stands.
    if (!input.startsWith(QLatin1String("http")))
        inFolder(NewsMedia::serverMediaUrl(input, school), folderOf(NewsMedia::serverMediaUrl(x, school)), input);
}

void uploadAddress(const QString &input) {
    const QString address = ChatAttachments::addressOf(input);
    if (address.isEmpty())
        return;
    const QUrl base(ChatAttachments::uploadsBase());
    const QUrl url(address);
    const QByteArray detail = input.toUtf8() + " -> " + address.toUtf8();
    fuzzCheck(url.scheme() == base.scheme() && url.host() == base.host() && url.port() == base.port(), detail);
    // With "." and ".." resolved (encoded ones too), the path still lies under the uploads path.
    const QString resolved = url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyDecoded);
    fuzzCheck(resolved.startsWith(base.path()), detail + " resolves to " + resolved.toUtf8());
}
} // namespace file_names_fuzz_detail

QUORVALE_FUZZ_TARGET(file_names) {
    fuzz_support::prepare();
    if (size < 1)
        return 0;
    using namespace file_names_fuzz_detail;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % 7) {
    case 0: plainEntry(ChatAttachments::safeFileName(text), text); break;
    case 1: plainEntry(MarksExport::safeBaseName(text), text); break;
    case 2: plainEntry(MarksExport::fileBaseName(text, text.left(text.size() / 2)), text); break;
    case 3: plainEntry(FeeAdminRules::safeBaseName(text), text); break;
    case 4: plainEntry(ReportCardRules::fileName(text, text.right(4)), text); break;
    case 5: uploadAddress(text); break;
    default: mediaAddresses(text); break;
    }
    return 0;
}
