#pragma once
// Addresses and checks of chat attachments. The uploads base address is a setting
// ("chat_uploads_base", default the platform's web host + "/api/uploads/"), so local runs and
// tests can serve attachments; an address from a reply is used only as a plain relative path.
#include <QString>

struct PickedFile;

namespace ChatAttachments {
inline constexpr qint64 kMaxBytes = 10485760; // 10 MiB; exactly this much is accepted

QString uploadsBase();
// The base address followed by the reply's "attachment_url"; empty when there is none, or when it
// is not a plain relative path (a scheme, a leading "/", a "\", or a ".." part, written plainly
// or percent-encoded).
QString addressOf(const QString &attachmentUrl);
// "jpg", "jpeg", "png", "gif" or "image", in any case.
bool isImageType(const QString &attachmentType);
// An address ending in .jpg, .jpeg, .png or .gif, in any case.
bool isImageAddress(const QString &address);
// The file's own name without any folder part or control characters; "attachment" when nothing
// usable is left.
QString safeFileName(const QString &name);
// Why a picked file cannot be sent, or an empty text: over 10 MiB, or its bytes unreadable.
enum class Refusal { None, TooLarge, Unreadable };
Refusal check(const PickedFile &file);
} // namespace ChatAttachments
