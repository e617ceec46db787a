#include "services/media/nfc_service.h"

#include <QStringList>
#include <memory>

#include "core/clock.h"
#include "core/console.h"
#include "plugins/i_nfc.h"
#include "plugins/plugins.h"
#include "services/learners/school_directory.h"
#include "utils/http_service.h"

namespace nfc_service_detail {
struct ScanState {
    std::optional<QString> uid;
};

// The reader reads for one caller at a time: each read is numbered, and a read that a newer one
// has replaced leaves the reader to it.
quint64 &newestRead() {
    static quint64 n = 0;
    return n;
}

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

void stopQuietly(const std::shared_ptr<INfc> &nfc, const QString &message = QString()) {
    try {
        if (nfc)
            nfc->stopSession(message);
    } catch (const std::exception &) {
    }
}
} // namespace nfc_service_detail

namespace NfcService {

void logServiceError(const QString &operation, const QString &error) {
    Console::debugLine(QStringLiteral("NFC: [NfcService][") + operation + QStringLiteral("] Error: ") + error);
}

std::optional<QString> uidFromTagData(const Json &tagData) {
    if (!tagData.is_object())
        return std::nullopt;
    static const char *const kTechs[] = {"nfca", "nfcb", "nfcf", "nfcv", "isodep", "mifare"};
    for (const char *tech : kTechs) {
        auto it = tagData.find(tech);
        if (it == tagData.end() || !it->is_object())
            continue;
        auto id = it->find("identifier");
        if (id == it->end() || id->is_null())
            continue;
        if (!id->is_array() || id->empty())
            return std::nullopt;
        QString uid;
        for (const Json &b : *id) {
            if (!b.is_number_integer() || b.get<qint64>() < 0 || b.get<qint64>() > 255)
                return std::nullopt;
            uid += QStringLiteral("%1").arg(int(b.get<qint64>()), 2, 16, QLatin1Char('0'));
        }
        return uid.toUpper();
    }
    return std::nullopt;
}

QCoro::Task<bool> isAvailable() {
    const auto nfc = Plugins::get<INfc>();
    try {
        if (!nfc)
            throw std::runtime_error("no NFC reader is registered");
        co_return co_await nfc->isAvailable();
    } catch (const std::exception &e) {
        logServiceError(QStringLiteral("isAvailable"), nfc_service_detail::what(e));
    }
    co_return false;
}

QCoro::Task<std::optional<QString>> scanTagUid() {
    const auto nfc = Plugins::get<INfc>();
    try {
        if (!nfc)
            throw std::runtime_error("no NFC reader is registered");
        auto state = std::make_shared<nfc_service_detail::ScanState>();
        const quint64 read = ++nfc_service_detail::newestRead();
        std::weak_ptr<INfc> weakNfc = nfc;
        nfc->startSession(
            [state, weakNfc](const Json &tag) {
                if (auto uid = uidFromTagData(tag))
                    state->uid = uid;
                nfc_service_detail::stopQuietly(weakNfc.lock());
            },
            [weakNfc](const QString &error) {
                logServiceError(QStringLiteral("scanTagUid"), error);
                nfc_service_detail::stopQuietly(weakNfc.lock(), error);
            });
        const qint64 started = Clock::nowMs();
        while (!state->uid && Clock::nowMs() - started < kScanTimeoutMs)
            co_await Clock::delay(kPollMs);
        // Out of time: the reader is stopped, unless a newer read has it by now (a sheet closed
        // and opened again within the time limit).
        if (!state->uid && read == nfc_service_detail::newestRead())
            nfc_service_detail::stopQuietly(nfc);
        auto uid = state->uid;
        co_return uid;
    } catch (const std::exception &e) {
        logServiceError(QStringLiteral("scanTagUid"), nfc_service_detail::what(e));
        nfc_service_detail::stopQuietly(nfc);
    }
    co_return std::nullopt;
}

QCoro::Task<> stopScan() {
    nfc_service_detail::stopQuietly(Plugins::get<INfc>());
    co_return;
}

QCoro::Task<TagLookup> lookupTag(QString uid) {
    TagLookup out;
    const QString sid = SchoolDirectory::selectedSid();
    if (!SchoolDirectory::isSchoolSelected(sid)) {
        logServiceError(QStringLiteral("lookupTag"), QStringLiteral("No channel selected"));
        co_return out;
    }
    Json params{{"SID", sid}, {"tag_uid", uid}};
    CallOptions options;
    options.kind = ValueKind::Any;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("nfc_scanTag"), options);
    if (!r.delivered()) {
        logServiceError(QStringLiteral("lookupTag"), r.error);
        out.failed = true;
        co_return out;
    }
    if (r.refused() || !r.value.is_object())
        co_return out;
    try {
        out.tag = NfcTagModel::fromJson(r.value);
    } catch (const std::exception &e) {
        logServiceError(QStringLiteral("lookupTag"), nfc_service_detail::what(e));
        out.failed = true;
    }
    co_return out;
}

QCoro::Task<Json> linkToItem(QString itemId, QString label, QString linkedBy, QString uid) {
    const QString sid = SchoolDirectory::selectedSid();
    if (!SchoolDirectory::isSchoolSelected(sid)) {
        Json out{{"success", false}, {"message", "No channel selected"}};
        co_return out;
    }
    Json params{{"SID", sid}, {"tag_uid", uid}, {"item_id", itemId}, {"tag_type", "sticker"}, {"label", label},
                {"linked_by", linkedBy}};
    CallOptions options;
    options.kind = ValueKind::Any;
    options.succeededMappingKey = QString();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("nfc_linkTag"), options);
    if (!r.delivered()) {
        logServiceError(QStringLiteral("linkToItem"), r.error);
        Json out{{"success", false}, {"message", r.error}};
        co_return out;
    }
    // A refusal is a failure, whatever the reply holds besides.
    if (r.refused()) {
        Json out{{"success", false}, {"message", r.refusal}};
        co_return out;
    }
    // An answer that confirms nothing (an empty body, an error map without "success") is no link.
    if (!r.confirmedOrQueued()) {
        logServiceError(QStringLiteral("linkToItem"), QStringLiteral("the link was not confirmed"));
        Json out{{"success", false}, {"message", "The server did not confirm the change."}};
        co_return out;
    }
    if (r.value.is_object()) {
        Json copy = r.value;
        co_return copy;
    }
    Json out{{"success", true}, {"data", r.value}};
    co_return out;
}

} // namespace NfcService
