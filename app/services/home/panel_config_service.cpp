/*
 * Reads and writes a school's panel rules through the gateway, without the loading indicator. A
 * read goes from fetchPanelConfig, which picks the school, to loadPanelConfig, which sends the
 * call and filters the answer with readRules. A save is a single call whose possible endings are
 * folded into one Saved value.
 */
#include "panel_config_service.h"

#include "controllers/channels/channel_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"

QString PanelConfigService::selectedSid() {
    auto *c = Di::tryFind<ChannelController>();
    return c ? c->selectedChannel.get().ChannelID : QString();
}

// Entries that are not objects are dropped and the order is kept: [{"a": 1}, 5, {"b": 2}] gives
// two maps.
QList<Json> PanelConfigService::readRules(const Json &value) {
    QList<Json> out;
    if (!value.is_array())
        return out;
    for (const Json &rule : value)
        if (rule.is_object())
            out.append(rule);
    return out;
}

QCoro::Task<std::optional<QList<Json>>> PanelConfigService::fetchPanelConfig(std::optional<int> schoolId) {
    // Presence decides, not the number: a given 0 asks for school "0" and does not fall back on
    // the selected one.
    const QString sid = schoolId ? QString::number(*schoolId) : selectedSid();
    co_return co_await loadPanelConfig(sid);
}

QCoro::Task<std::optional<QList<Json>>> PanelConfigService::loadPanelConfig(QString sid) {
    Json params{{"SID", sid.isNull() ? QStringLiteral("") : sid}};
    CallOptions options;
    options.succeededMappingKey = QStringLiteral("config");
    options.showLoadingIndicator = false;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getPanelConfig"), options);
    if (!r.delivered()) {
        Console::line(QStringLiteral("❌ getPanelConfig error: ") + r.error);
        co_return std::nullopt;
    }
    if (r.refused())
        co_return std::nullopt;
    // A delivered value that is not a list ends as an empty list, not as none, so callers can tell
    // "no rules" from "not read".
    co_return readRules(r.value);
}

QCoro::Task<PanelConfigService::Saved> PanelConfigService::savePanelConfig(QString sid, int roleId, QString itemType, bool visible) {
    // The role and the flag travel as text: hiding an item for role 3 sends "3" and "0".
    Json params{{"SID", sid.isNull() ? QStringLiteral("") : sid},
                {"role_id", QString::number(roleId)},
                {"item_type", itemType},
                {"is_visible", visible ? "1" : "0"}};
    CallOptions options;
    options.showLoadingIndicator = false;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("savePanelConfig"), options);
    // A queued change also has no `failure`, so a caller must look at `queued` before treating it
    // as stored.
    if (r.confirmedOrQueued())
        co_return Saved{std::nullopt, false, r.kind == GatewayReply::Kind::Queued};
    // The gateway's own failure text (the API address, a status line) is for the console only.
    if (!r.delivered())
        Console::line(QStringLiteral("savePanelConfig failed: ") + r.error);
    // A reply that was delivered but neither confirmed nor refused has no text of its own; it gets
    // the general sentence below, so `failure` is never empty on this path.
    QString message = r.refused() ? r.refusal : r.delivered() ? QString() : ReplyText::failureText(r);
    if (message.isEmpty())
        message = QStringLiteral("The change was not saved");
    // A refusal is an answer, so it rules out `noReply` whatever the reply's own flag says.
    co_return Saved{message, !r.refused() && r.outcomeUnknown, false, ReplyText::refusalShown(r)};
}
