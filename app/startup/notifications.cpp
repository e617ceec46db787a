#include "notifications.h"

#include "core/console.h"
#include "core/json.h"
#include "routes/app_pages.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "utils/type_util.h"

namespace notifications_detail {
QString textOf(const Json &object, const char *key) {
    if (!object.contains(key) || object[key].is_null())
        return {};
    return TypeUtil::textForm(object[key]);
}

// The page of one poll, when the id names one: an id holding a "/" or a query, or one that is
// another page's name ("create"), would open that page instead; such an id opens the poll list.
QString pollRoute(const QString &id) {
    const QString list = QStringLiteral("/polls");
    if (id.isEmpty())
        return list;
    const QString route = list + QLatin1Char('/') + id;
    const RouteCtx ctx = appPages().resolve(route, RouteArgs());
    const bool onePoll = ctx.entry && ctx.entry->name == QLatin1String("/polls/:id") && ctx.parameters.size() == 1 &&
                         ctx.param(QStringLiteral("id")) == id;
    return onePoll ? route : list;
}
} // namespace notifications_detail

QCoro::Task<> selectNotification(std::optional<QString> payload) {
    if (!payload)
        co_return;
    const std::optional<Json> decoded = tryParseJson(payload->toUtf8());
    if (!decoded || !decoded->is_object())
        co_return;
    // A notification left from a session that has ended opens nothing over the sign-in screen.
    if (HttpService::instance().sessionToken().isEmpty()) {
        Console::line(QStringLiteral("Notification tap ignored: nobody is signed in"));
        co_return;
    }
    const Json data = *decoded;
    QString id = notifications_detail::textOf(data, "poll_id");
    if (id.isEmpty() && !(data.contains("poll_id") && !data["poll_id"].is_null()))
        id = notifications_detail::textOf(data, "id");
    const QString type = notifications_detail::textOf(data, "type");
    // By name, so the navigator asks whether the user may open the page before it is built.
    const QString route = type == QLatin1String("polls") || type == QLatin1String("poll")
                              ? notifications_detail::pollRoute(id)
                              : QStringLiteral("/LearnerInfo");
    RouteArgs args(data);
    QCoro::Task<QVariant> opened = Navigator::instance().toNamed(route, std::move(args));
    co_await std::move(opened);
}
