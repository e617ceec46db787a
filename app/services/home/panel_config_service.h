#pragma once
// The school's panel visibility rules: which home panel items each role sees.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

namespace PanelConfigService {
// "getPanelConfig" {"SID"}: the rule maps under "config"; none when the read was refused or got no
// answer (callers show every item then). Without a school id the selected school is asked for.
QCoro::Task<std::optional<QList<Json>>> fetchPanelConfig(std::optional<int> schoolId = std::nullopt);
// The same read, none when it was refused or got no answer (not a school without rules).
QCoro::Task<std::optional<QList<Json>>> loadPanelConfig(QString sid);
// "savePanelConfig" {"SID", "role_id", "item_type", "is_visible"}: `failure` is the backend's
// refusal or failure text, none when the change was taken; `noReply` when it went out and no
// reply came in time (it may have been saved); `queued` when it was kept offline to be sent later
// (the school does not have it yet).
struct Saved {
    std::optional<QString> failure;
    bool noReply = false;
    bool queued = false;
    // A refusal whose reason the gateway has shown already (its "desc" toast).
    bool reasonShown = false;
};
QCoro::Task<Saved> savePanelConfig(QString sid, int roleId, QString itemType, bool visible);
// The rule maps of a reply value (anything but a list of maps gives none).
QList<Json> readRules(const Json &value);
QString selectedSid();
} // namespace PanelConfigService
