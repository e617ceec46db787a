#include "linux_updater.h"

#include <QNetworkReply>
#include <QPointer>
#include <limits>
#include <QVersionNumber>
#include <QXmlStreamReader>
#include <qcoro/qcoronetworkreply.h>

#include "core/checked_redirect_client.h"
#include "core/async.h"
#include "core/console.h"
#include "core/reply_limit.h"
#include "core/web_address.h"
#include "plugins/plugin_error.h"

namespace linux_updater_detail {
constexpr int kFeedTimeoutMs = 30000;
// A feed lists versions with their notes: far below this; more is not a feed.
constexpr qint64 kMaxFeedBytes = 4 * 1024 * 1024;

// A download the user will run: over https, so nobody on the way (a school's Wi-Fi) can swap it;
// plain http only from this machine (a test feed). The application's rule for fetched addresses.
bool isSafeDownload(const QUrl &url) { return WebAddress::isFetchable(url); }

struct Parsed {
    QVersionNumber number;
    int build = 0;
};
Parsed parseVersion(const QString &text) {
    const QString t = text.trimmed();
    Parsed p;
    p.number = QVersionNumber::fromString(t.section(QLatin1Char('+'), 0, 0));
    p.build = t.contains(QLatin1Char('+')) ? t.section(QLatin1Char('+'), 1).toInt() : 0;
    return p;
}
} // namespace linux_updater_detail

LinuxUpdater::LinuxUpdater(QString currentVersion, QObject *parent)
    : QObject(parent), m_currentVersion(std::move(currentVersion)) {
    connect(&m_timer, &QTimer::timeout, this, [this] {
        fireAndForget([](LinuxUpdater *self) -> QCoro::Task<> {
            auto found = co_await self->checkForUpdates(true);
            Q_UNUSED(found);
        }(this), QStringLiteral("scheduled update check"));
    });
}

int LinuxUpdater::compareVersions(const QString &a, const QString &b) {
    const auto pa = linux_updater_detail::parseVersion(a);
    const auto pb = linux_updater_detail::parseVersion(b);
    if (int c = QVersionNumber::compare(pa.number, pb.number))
        return c;
    return pa.build - pb.build;
}

std::optional<UpdateInfo> LinuxUpdater::newestInFeed(const QByteArray &xml, const QString &currentVersion) {
    std::optional<UpdateInfo> best;
    QXmlStreamReader reader(xml);
    UpdateInfo item;
    bool inItem = false;
    bool rootSeen = false;
    auto consider = [&](const UpdateInfo &candidate) {
        if (candidate.version.isEmpty() || !linux_updater_detail::isSafeDownload(candidate.downloadUrl))
            return;
        if (compareVersions(candidate.version, currentVersion) <= 0)
            return;
        if (!best || compareVersions(candidate.version, best->version) > 0)
            best = candidate;
    };
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            // A well-formed document of another kind (a Wi-Fi sign-in page answering in the
            // feed's place) would otherwise read as a feed without newer versions.
            if (!rootSeen && name != QLatin1String("rss"))
                throw PluginError(PluginError::kFailed, QStringLiteral("update feed: the reply is not an update feed but <%1>").arg(name));
            rootSeen = true;
            if (name == QLatin1String("item")) {
                inItem = true;
                item = UpdateInfo{};
            } else if (inItem && name == QLatin1String("enclosure")) {
                for (const auto &attr : reader.attributes()) {
                    if (attr.name() == QLatin1String("url"))
                        item.downloadUrl = QUrl(attr.value().toString());
                    else if (attr.name() == QLatin1String("version") && item.version.isEmpty())
                        item.version = attr.value().toString().trimmed();
                }
            } else if (inItem && name == QLatin1String("version")) {
                item.version = reader.readElementText().trimmed();
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item")) {
            inItem = false;
            consider(item);
        }
    }
    if (reader.hasError())
        throw PluginError(PluginError::kFailed, QStringLiteral("update feed is not valid XML: ") + reader.errorString());
    return best;
}

QCoro::Task<> LinuxUpdater::setFeedURL(QUrl feed) {
    // The feed names the download the user will run: a feed over plain http could be swapped on
    // the way for one pointing at any https address, so it keeps the download's own rule.
    if (!linux_updater_detail::isSafeDownload(feed))
        throw PluginError(PluginError::kRefused,
                          QStringLiteral("the update feed must be an https address (plain http only from this machine)"));
    m_feed = feed;
    co_return;
}

QCoro::Task<> LinuxUpdater::setScheduledCheckInterval(int seconds) {
    if (seconds <= 0) {
        m_timer.stop();
        co_return;
    }
    // QTimer holds milliseconds in an int: a day is fine, longer intervals are capped.
    m_timer.start(int(std::min<qint64>(qint64(seconds) * 1000, std::numeric_limits<int>::max())));
    co_return;
}

QCoro::Task<std::optional<UpdateInfo>> LinuxUpdater::checkForUpdates(bool inBackground) {
    Q_UNUSED(inBackground);
    QPointer alive(this);
    if (!m_feed.isValid())
        throw PluginError(PluginError::kFailed, QStringLiteral("no update feed is set"));
    if (!m_net)
        m_net = new CheckedRedirectClient(this);
    QNetworkRequest request(m_feed);
    request.setTransferTimeout(linux_updater_detail::kFeedTimeoutMs);
    QPointer<QNetworkReply> reply = m_net->get(request);
    const auto oversize = ReplyLimit::cap(reply.data(), linux_updater_detail::kMaxFeedBytes);
    co_await reply.data();
    if (!alive || !reply)
        throw PluginError(PluginError::kFailed, QStringLiteral("update check cancelled"));
    reply->deleteLater();
    if (*oversize)
        throw PluginError(PluginError::kFailed, QStringLiteral("update feed: larger than %1 bytes").arg(linux_updater_detail::kMaxFeedBytes));
    if (reply->error() != QNetworkReply::NoError)
        throw PluginError(PluginError::kFailed, QStringLiteral("update feed: ") + reply->errorString());
    auto found = newestInFeed(reply->readAll(), m_currentVersion);
    if (found)
        Console::line(QStringLiteral("Updater: version %1 is available").arg(found->version));
    co_return found;
}
