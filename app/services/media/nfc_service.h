#pragma once
// NFC tags: reads a tag's UID with the NFC reader plug-in, asks the backend what a UID is linked
// to and links stickers to items. Never raises to the caller; failures go to logServiceError.
// Where the host has no reader (this desktop) isAvailable answers false and scanTagUid none.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/media/nfc_tag_model.h"

namespace NfcService {
inline constexpr int kScanTimeoutMs = 30000;
inline constexpr int kPollMs = 100;

QCoro::Task<bool> isAvailable();
// One tag's UID as upper-case hex, or none (no identifier within 30 s, reader error, no reader).
QCoro::Task<std::optional<QString>> scanTagUid();
QCoro::Task<> stopScan();
// "nfc_scanTag": what the selected school's backend has for the UID. A tag the backend does not
// know (or no school selected) gives no tag, not failed; an answer that never came or could not
// be read is failed, and says nothing about the tag.
struct TagLookup {
    std::optional<NfcTagModel> tag;
    bool failed = false;
};
QCoro::Task<TagLookup> lookupTag(QString uid);
// "nfc_linkTag": links a sticker to an item. The reply map, or {"success": false, "message": ...}
// when it was refused, not delivered or not confirmed.
QCoro::Task<Json> linkToItem(QString itemId, QString label, QString linkedBy, QString uid);
// The UID in a tag's data: the first of nfca, nfcb, nfcf, nfcv, isodep, mifare that carries an
// identifier, as two upper-case hex digits per byte; none when there is none or it is empty.
std::optional<QString> uidFromTagData(const Json &tagData);
// Debug builds: "NFC: [NfcService][<operation>] Error: <error>".
void logServiceError(const QString &operation, const QString &error);
} // namespace NfcService
