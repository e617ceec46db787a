#include "panel_config_controller.h"

#include <QDateTime>
#include <QPointer>
#include <exception>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "services/home/panel_config_service.h"
#include "stores/kv_store.h"
#include "utils/type_util.h"

void PanelConfigController::onInit() {
    // However the school is chosen (a sign-in or a restart sets it directly, without the switch
    // steps), the rules are that school's: the last one's go, and a held school's are loaded.
    const auto loadSelected = [] {
        auto *self = Di::tryFind<PanelConfigController>();
        auto *channels = Di::tryFind<ChannelController>();
        if (!self || !channels)
            return;
        const QString sid = channels->selectedChannel.get().ChannelID;
        if (!sid.isEmpty())
            fireAndForget(self->loadConfig(sid), QStringLiteral("panel rules"));
    };
    ChannelController::onSchoolChanged(this, [this, loadSelected] {
        clearConfig();
        loadSelected();
    });
    loadSelected();
    // A school switch waits for the new school's rules (the change of school above has already
    // dropped the last one's and asked for them; a read out for it is not asked for again).
    if (auto *channels = Di::tryFind<ChannelController>())
        channels->setSchoolSwitchStep(ChannelController::SchoolSwitchStep::PanelConfig, this,
                                      [](ChannelsModel school) -> QCoro::Task<> {
                                          auto *self = Di::tryFind<PanelConfigController>();
                                          if (!self)
                                              co_return;
                                          const QString sid = school.ChannelID.isNull() ? QStringLiteral("") : school.ChannelID;
                                          co_await self->loadConfig(sid);
                                      });
}

bool PanelConfigController::isFresh(const QString &timeText) {
    const QDateTime at = QDateTime::fromString(timeText, Qt::ISODateWithMs);
    if (!at.isValid())
        return false;
    // A time still to come (the clock was set back since) is no age at all: the rules would be
    // kept until the clock reached it.
    const qint64 seconds = at.secsTo(Clock::now());
    return seconds >= 0 && seconds / 60 < 60;
}

QCoro::Task<> PanelConfigController::loadConfig(QString sid) {
    QPointer alive(this);
    if (sid == currentSid && (!configList.get().isEmpty() || m_fetchingSid == sid))
        co_return; // held, or being read now
    try {
        currentSid = sid;
        KvStore &store = KvStore::instance();
        const Json cached = store.value(cacheKey(sid));
        const std::optional<QString> time = store.string(cacheKey(sid) + QStringLiteral("_time"));
        if (cached.is_array() && time && isFresh(*time)) {
            bool allMaps = true;
            for (const Json &rule : cached)
                allMaps = allMaps && rule.is_object();
            if (allMaps) {
                configList.set(PanelConfigService::readRules(cached));
                reading.set(false); // a read still out is for another school
                co_return;
            }
        }
        bool isNumber = false;
        const int n = sid.toInt(&isNumber);
        m_fetchingSid = sid;
        const quint64 asked = ++m_reads;
        m_newestRead.insert(sid, asked);
        reading.set(true);
        const std::optional<QList<Json>> answer =
            co_await PanelConfigService::fetchPanelConfig(isNumber ? std::optional<int>(n) : std::nullopt);
        if (!alive)
            co_return;
        // A read of this school asked after this one (a switch saved meanwhile clears the rules
        // and asks again) holds the newer rules: this answer, older whenever it comes, is dropped
        // rather than shown and cached for the hour over them.
        if (m_newestRead.value(sid) != asked)
            co_return;
        m_newestRead.remove(sid);
        const QList<Json> rules = answer.value_or(QList<Json>());
        if (m_fetchingSid == sid)
            m_fetchingSid.clear();
        // Another school chosen meanwhile shows its own rules; these are still kept for this one.
        // The rules first, then the end of the read: a panel waiting for it then shows them.
        if (sid == currentSid) {
            configList.set(rules);
            reading.set(false);
        }
        // A read that failed shows every item, as no rules do, but is not kept as the school's
        // rules: the next load asks again rather than showing what the school hid for an hour.
        if (!answer)
            co_return;
        Json list = Json::array();
        for (const Json &rule : rules)
            list.push_back(rule);
        store.setValue(cacheKey(sid), list);
        store.setString(cacheKey(sid) + QStringLiteral("_time"), Clock::now().toString(Qt::ISODateWithMs));
    } catch (const std::exception &e) {
        if (alive && m_fetchingSid == sid)
            m_fetchingSid.clear();
        if (alive && sid == currentSid)
            reading.set(false);
        Console::line(QStringLiteral("❌ loadConfig error: ") + QString::fromUtf8(e.what()));
    }
}

void PanelConfigController::clearConfig() {
    if (!currentSid.isNull()) {
        KvStore::instance().removeKeys({cacheKey(currentSid), cacheKey(currentSid) + QStringLiteral("_time")});
    }
    configList.set({});
    currentSid = QString();
    m_fetchingSid.clear();
    reading.set(false);
}

bool PanelConfigController::isItemVisible(int roleId, const QString &item) const {
    const QString role = QString::number(roleId);
    for (const Json &rule : configList.get()) {
        if (TypeUtil::textForm(TypeUtil::field(rule, "role_id")) != role)
            continue;
        if (TypeUtil::textForm(TypeUtil::field(rule, "item_type")) != item)
            continue;
        return TypeUtil::toBool(TypeUtil::field(rule, "is_visible")); // "1", 1, true or "true"
    }
    return true;
}

QList<PanelConfigController::Item> PanelConfigController::filterItems(int roleId, const QList<Item> &items) const {
    if (roleId == 1)
        return items;
    QList<Item> out;
    for (const Item &i : items)
        if (isItemVisible(roleId, i.first))
            out.append(i);
    return out;
}
