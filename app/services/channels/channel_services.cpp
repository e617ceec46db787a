#include "channel_services.h"

#include "core/console.h"
#include "models/record_fields.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/off_thread_reader.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace channel_services_detail {
// The value's text form as a whole number; `fallback` when absent or not a number.
int intOr(const Json &value, int fallback) {
    if (value.is_null())
        return fallback;
    bool ok = false;
    const int n = TypeUtil::textForm(value).trimmed().toInt(&ok);
    return ok ? n : fallback;
}
ChannelServices::Grant grant(const GatewayReply &r) {
    if (r.confirmed())
        return ChannelServices::Grant::Saved;
    return r.outcomeUnknown ? ChannelServices::Grant::NoReply : ChannelServices::Grant::NotSaved;
}
// Why menu entries are not a menu: an entry, or a child of one at any depth, that is no entry
// with an ID (a number, a text, a map without it). Read, it is an empty tile that opens nothing
// and that no grant can name.
QString unkeyedMenuEntry(const Json &entries) {
    if (QString why = ServiceHelpers::unkeyedItem(entries, "ID"); !why.isEmpty() || !entries.is_array())
        return why;
    for (const Json &entry : entries)
        if (QString why = unkeyedMenuEntry(TypeUtil::field(entry, "displayMenu")); !why.isEmpty())
            return why;
    return {};
}
std::optional<QList<MenuModel>> readMenus(const Json &value, const QString &action) {
    if (const QString why = unkeyedMenuEntry(value); !why.isEmpty()) {
        ServiceHelpers::logListHandlerError(action, why);
        return std::nullopt;
    }
    return ServiceHelpers::tryReadReplyList<MenuModel>(value, action);
}
} // namespace channel_services_detail

// A reply that is not what a school list looks like is no list: read as "none", it would replace
// the stored schools with nothing and open the picker as for a user without schools.
std::optional<QList<ChannelsModel>> ChannelServices::readChannels(const Json &value) {
    if (value.is_null())
        return QList<ChannelsModel>{};
    const Json *list = nullptr;
    if (value.is_array())
        list = &value;
    else if (value.is_object() && TypeUtil::field(value, "data").is_array())
        list = &TypeUtil::field(value, "data");
    if (!list) {
        Console::line(QStringLiteral("fetchChannels: the schools are a ") + TypeUtil::typeName(value) + QStringLiteral(", not a list"));
        return std::nullopt;
    }
    for (const Json &item : *list) {
        if (!item.is_object()) {
            Console::line(QStringLiteral("fetchChannels: a channel item is not a map; no channels read"));
            return std::nullopt;
        }
    }
    return readList<ChannelsModel>(*list, QStringLiteral("fetchChannels"), OnBadItem::Skip);
}

std::optional<QList<JoinChannelsModal>> ChannelServices::readJoinChannels(const Json &value) {
    if (value.is_null() || value.is_number())
        return QList<JoinChannelsModal>{}; // the backend answers 0 when there is nothing to join
    const Json *list = nullptr;
    if (value.is_array())
        list = &value;
    else if (value.is_object() && !TypeUtil::field(value, "data").is_null())
        list = &TypeUtil::field(value, "data");
    if (!list || !list->is_array()) {
        Console::line(QStringLiteral("fetchJoinChannels: the schools to join are a ") + TypeUtil::typeName(list ? *list : value) +
                      QStringLiteral(", not a list"));
        return std::nullopt;
    }
    // Items that are no map (numbers, texts) would each be passed over, leaving "nothing to join".
    if (const QString why = ServiceHelpers::unkeyedItem(*list, {}); !why.isEmpty()) {
        Console::line(QStringLiteral("fetchJoinChannels: ") + why + QStringLiteral("; no schools to join read"));
        return std::nullopt;
    }
    return readList<JoinChannelsModal>(*list, QStringLiteral("fetchJoinChannels"), OnBadItem::Skip);
}

std::optional<ChannelInfoModel> ChannelServices::readChannelInfo(const Json &value) {
    const Json *record = nullptr;
    if (value.is_array()) {
        if (value.empty())
            return std::nullopt;
        record = &value.front();
    } else if (value.is_object()) {
        record = &value;
    }
    if (!record || !record->is_object())
        return std::nullopt;
    const Json &success = TypeUtil::field(*record, "success");
    if (success.is_boolean() && !success.get<bool>())
        return std::nullopt;
    const Json &data = TypeUtil::field(*record, "data");
    return ChannelInfoModel::fromJson(data.is_null() ? *record : data);
}

// The lists may hold thousands of schools: read into records off the window's thread.
QCoro::Task<std::optional<QList<ChannelsModel>>> ChannelServices::fetchChannels(QString userId) {
    Json params{{"UID", userId}};
    GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getUserChannelV2"));
    if (!r.delivered()) {
        Console::line(QStringLiteral("fetchChannels failed: ") + r.error);
        co_return std::nullopt;
    }
    // A refusal's stand-in is an empty list: read as "no schools", it would replace the stored
    // schools with none and send the user to the picker.
    if (r.refused()) {
        Console::line(QStringLiteral("fetchChannels refused: ") + r.refusal);
        co_return std::nullopt;
    }
    // Nor is a map with neither "success" nor the schools ({"error": ...}).
    if (r.valueMissing) {
        Console::line(QStringLiteral("fetchChannels: the reply has no schools"));
        co_return std::nullopt;
    }
    std::optional<QList<ChannelsModel>> list = co_await OffThreadReader::read(std::move(r.value), &ChannelServices::readChannels);
    co_return list;
}

QCoro::Task<std::optional<QList<JoinChannelsModal>>> ChannelServices::fetchJoinChannels(QString userId) {
    Json params{{"UID", userId}};
    GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getJoinChannelsV2"));
    if (!r.delivered()) {
        Console::line(QStringLiteral("fetchJoinChannels failed: ") + r.error);
        co_return std::nullopt;
    }
    if (r.refused()) { // nor is it "nothing to join"
        Console::line(QStringLiteral("fetchJoinChannels refused: ") + r.refusal);
        co_return std::nullopt;
    }
    std::optional<QList<JoinChannelsModal>> list = co_await OffThreadReader::read(std::move(r.value), &ChannelServices::readJoinChannels);
    co_return list;
}

QCoro::Task<std::optional<ChannelInfoModel>> ChannelServices::fetchChannelsInfo(QString schoolId) {
    Json params{{"SID", schoolId.isNull() ? QStringLiteral("") : schoolId}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getChannelInfo"));
    if (!r.delivered())
        co_return std::nullopt;
    co_return readChannelInfo(r.value);
}

QCoro::Task<std::optional<QList<MenuModel>>> ChannelServices::fetchMenus(QString schoolId, QString roleId, QString userId) {
    Json params{{"SID", schoolId}, {"UserPerms", roleId}, {"UID", userId}, {"adminPortal", "0"}};
    const QString action = QStringLiteral("getUserMenu");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action);
    // A refusal's stand-in is an empty list: it is not a school without menus; nor is a map with
    // neither "success" nor the menu, or a reply with an entry that cannot be read or that is no
    // entry with an ID.
    if (!r.delivered() || r.refused() || r.valueMissing)
        co_return std::nullopt;
    co_return channel_services_detail::readMenus(r.value, action);
}

QCoro::Task<std::optional<QList<MenuModel>>> ChannelServices::fetchAllMenus(Json params) {
    const QString action = QStringLiteral("getAllMenus");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action);
    // A refusal's stand-in is an empty list; it must not pass for an empty catalogue, or the
    // grants sent back would lack every entry the assignee holds. Nor may one with an entry
    // that cannot be read or that is no entry with an ID.
    if (!r.delivered() || r.refused())
        co_return std::nullopt;
    co_return channel_services_detail::readMenus(r.value, action);
}

// ---- search, join, create, leave ----------------------------------------------------------

// A page of another shape (a text, a list in place of the page's map, hits that are no list or
// not maps) is no answer, not "no organization found".
std::optional<ChannelSearchPage> ChannelServices::readSearchPage(const Json &value) {
    try {
        const Json &data = TypeUtil::field(value, "data");
        const Json &map = value.is_object() && value.contains("data") ? data : value;
        if (ServiceHelpers::isNoItems(map) || (map.is_array() && map.empty()))
            return ChannelSearchPage{};
        if (!map.is_object()) {
            Console::line(QStringLiteral("searchChannels: the page is a ") + TypeUtil::typeName(map) + QStringLiteral(", not a map"));
            return std::nullopt;
        }
        const Json &channels = TypeUtil::field(map, "channels");
        if (!channels.is_null() && !channels.is_array()) {
            Console::line(QStringLiteral("searchChannels: the hits are a ") + TypeUtil::typeName(channels) + QStringLiteral(", not a list"));
            return std::nullopt;
        }
        if (const QString why = ServiceHelpers::unkeyedItem(channels, {}); !why.isEmpty()) {
            Console::line(QStringLiteral("searchChannels: ") + why);
            return std::nullopt;
        }
        ChannelSearchPage out;
        out.total = channel_services_detail::intOr(TypeUtil::field(map, "total"), 0);
        out.page = channel_services_detail::intOr(TypeUtil::field(map, "page"), 1);
        out.channels = readList<JoinChannelsModal>(channels.is_null() ? Json::array() : channels,
                                                   QStringLiteral("searchChannels"), OnBadItem::Skip);
        return out;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("searchChannels: reply unreadable: ") + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<ChannelSearchPage>> ChannelServices::searchChannels(QString country, QString orgType, int page,
                                                                              QString search, QString userId) {
    Json params{{"country", country},
                {"UID", userId},
                {"search", search},
                {"org_type", orgType},
                {"page", QString::number(page)},
                {"limit", QString::number(kSearchPageSize)}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("searchChannels"));
    if (!r.delivered()) {
        Console::line(QStringLiteral("searchChannels failed: ") + r.error);
        co_return std::nullopt;
    }
    // A refusal's stand-in is no page of hits: read as one, it said no organization was found.
    if (r.refused())
        co_return std::nullopt;
    co_return readSearchPage(r.value);
}

QCoro::Task<ChannelServices::JoinSent> ChannelServices::addChannel(QString userId, QString schoolId) {
    Json params{{"UID", userId}, {"ID", schoolId}};
    CallOptions options = ServiceHelpers::unqueuedWrite();
    options.succeededMappingKey = QStringLiteral("success");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addChannel"), options);
    if (r.confirmed())
        co_return JoinSent::Joined;
    if (ReplyText::refusalShown(r))
        co_return JoinSent::Refused;
    co_return r.outcomeUnknown ? JoinSent::NoReply : JoinSent::NotJoined;
}

QCoro::Task<ChannelCreation> ChannelServices::createChannel(Json params) {
    CallOptions options = ServiceHelpers::unqueuedWrite();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("createChannel"), options);
    // Only a confirmation creates: an empty body or an error map at status 200 is no school.
    co_return ChannelCreation{r.confirmed(), ReplyText::refusalShown(r), !r.confirmed() && r.outcomeUnknown};
}

QCoro::Task<ChannelLeave> ChannelServices::unfollowChannel(QString schoolId, QString userId) {
    Json params{{"ChannelID", schoolId}, {"UID", userId}};
    // Not kept offline: the picker drops the card on the answer, and a kept leave went out only
    // while the school selected when it was made was selected again.
    CallOptions options = ServiceHelpers::unqueuedWrite();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("unfollowChannel"), options);
    co_return ChannelLeave{r.confirmed(), ReplyText::refusalShown(r), !r.confirmed() && r.outcomeUnknown};
}

// ---- directory ----------------------------------------------------------------------------

QCoro::Task<std::optional<QList<TeachersModel>>> ChannelServices::fetchTeachersChannels(QString schoolId, int pageSize,
                                                                                       int pageIndex, QString search) {
    Json params{{"SID", schoolId}, {"pageSize", pageSize}, {"pageIndex", pageIndex}, {"search", search}};
    const QString action = QStringLiteral("getTeachersChannel");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action);
    // A refusal's stand-in and a reply with an unreadable teacher are no list: the stored copy
    // must not be replaced by an empty one. Nor by blank teachers: items that are no map, or
    // teachers without their ID, make the reply unread too.
    if (!r.accepted())
        co_return std::nullopt;
    co_return ServiceHelpers::tryReadRecords<TeachersModel>(r.value, action, "ID");
}

QCoro::Task<std::optional<QList<TeachersModel>>> ChannelServices::fetchAllTeachersChannel(QString schoolId) {
    Json params{{"SID", schoolId}, {"loadAll", "1"}};
    const QString action = QStringLiteral("getTeachersChannel");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action);
    // A refusal's stand-in is an empty list: it is not a school without teachers.
    if (!r.accepted())
        co_return std::nullopt;
    // A teacher that cannot be read, or teachers of another shape (one map, numbers, a teacher
    // without its ID), are no directory: read as none they would replace the stored teachers.
    co_return ServiceHelpers::tryReadRecords<TeachersModel>(r.value, action, "ID");
}

// A learner that cannot be read is passed over; a reply of another shape (a text, a number, one
// learner's map that cannot be read, rows none of which is a learner) is no answer: read as none,
// it would replace the stored learners with nothing.
std::optional<QList<LearnersModal>> ChannelServices::readLearners(const Json &value) {
    if (value.is_object()) {
        try {
            return QList<LearnersModal>{LearnersModal::fromJson(value)};
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("fetchLearnersChannels: learner unreadable: ") + QString::fromUtf8(e.what()));
            return std::nullopt;
        }
    }
    if (ServiceHelpers::isNoItems(value))
        return QList<LearnersModal>{};
    if (!value.is_array()) {
        Console::line(QStringLiteral("fetchLearnersChannels: the learners are a ") + TypeUtil::typeName(value) + QStringLiteral(", not a list"));
        return std::nullopt;
    }
    QList<LearnersModal> out;
    bool rows = false;
    for (const Json &item : value) {
        rows = rows || !item.is_null();
        if (!item.is_object())
            continue;
        try {
            out.append(LearnersModal::fromJson(item));
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("fetchLearnersChannels: learner skipped: ") + QString::fromUtf8(e.what()));
        }
    }
    if (out.isEmpty() && rows) {
        Console::line(QStringLiteral("fetchLearnersChannels: no row of the list is a learner"));
        return std::nullopt;
    }
    return out;
}

QCoro::Task<std::optional<QList<LearnersModal>>> ChannelServices::fetchLearnersChannels(QString schoolId, int pageSize,
                                                                                      QString search) {
    Json params{{"SID", schoolId}, {"pageSize", pageSize}, {"pageIndex", 0}, {"search", search}};
    GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnersChannel"));
    if (!r.accepted())
        co_return std::nullopt;
    std::optional<QList<LearnersModal>> list = co_await OffThreadReader::read(std::move(r.value), &ChannelServices::readLearners);
    co_return list;
}

QCoro::Task<std::optional<LearnersModal>> ChannelServices::fetchLeerdersSpecific(QString code, QString schoolId) {
    Json params{{"SID", schoolId}, {"Toelatingsnommer", code}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLeerdersSpecific"));
    if (!r.delivered())
        co_return std::nullopt;
    if (!r.value.is_object())
        co_return LearnersModal{};
    try {
        co_return LearnersModal::fromJson(r.value);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchLeerdersSpecific: learner unreadable: ") + QString::fromUtf8(e.what()));
    }
    co_return LearnersModal{};
}

QCoro::Task<std::optional<QList<UserModel>>> ChannelServices::fetchUsersChannels(QString schoolId, int pageSize,
                                                                                 int pageIndex, QString search) {
    Json params{{"SID", schoolId}, {"pageSize", pageSize}, {"pageIndex", pageIndex}, {"search", search}};
    const QString action = QStringLiteral("getAllUsers");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action);
    // A refusal's stand-in is an empty list: it is not a school without users. Nor are users that
    // are no users with an ID (numbers, texts, maps without it): blank rows that open no one.
    if (!r.accepted())
        co_return std::nullopt;
    co_return ServiceHelpers::tryReadRecords<UserModel>(r.value, action, "ID");
}

namespace channel_services_detail {
ChannelServices::TeacherSave teacherSaveOf(const GatewayReply &r) {
    if (r.kind == GatewayReply::Kind::Queued)
        return ChannelServices::TeacherSave::Queued;
    // An empty body or an error map at status 200 saved nothing that can be told.
    if (r.confirmed())
        return ChannelServices::TeacherSave::Saved;
    if (ReplyText::refusalShown(r))
        return ChannelServices::TeacherSave::Refused;
    return r.outcomeUnknown ? ChannelServices::TeacherSave::NoReply : ChannelServices::TeacherSave::NotSaved;
}
} // namespace channel_services_detail

QCoro::Task<ChannelServices::TeacherSave> ChannelServices::createTeachersChannels(Json params) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addTeacher"));
    co_return channel_services_detail::teacherSaveOf(r);
}

QCoro::Task<ChannelServices::TeacherSave> ChannelServices::updateTeachersChannels(Json params) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("updateTeacher"));
    co_return channel_services_detail::teacherSaveOf(r);
}

// ---- roles, permissions, linking ------------------------------------------------------------

std::optional<QList<RolesAllModel>> ChannelServices::readRoles(const Json &value) {
    try {
        const Json *list = nullptr;
        if (value.is_array()) {
            list = &value;
        } else if (value.is_object()) {
            if (value.contains("success") && value.contains("desc"))
                return std::nullopt;
            if (TypeUtil::field(value, "data").is_array())
                list = &TypeUtil::field(value, "data");
        }
        if (!list)
            return std::nullopt;
        return readList<RolesAllModel>(*list, QStringLiteral("fetchAllRoles"), OnBadItem::Fail);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchAllRoles: reply unreadable: ") + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QList<RolesAllModel>>> ChannelServices::fetchAllRoles() {
    Json params = Json::object();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getPermCategories"));
    if (!r.delivered() || r.refused())
        co_return std::nullopt;
    co_return readRoles(r.value);
}

QCoro::Task<ChannelServices::Grant> ChannelServices::addSpecialPerm(QString granted, QString schoolId, QString userId) {
    Json params{{"Granted", granted}, {"SID", schoolId}, {"UID", userId}, {"forAdminPortal", 0}};
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("addSpecialPerm"), ServiceHelpers::unqueuedWrite());
    co_return channel_services_detail::grant(r);
}

QCoro::Task<ChannelServices::Grant> ChannelServices::addGroupPerm(QString granted, QString schoolId, QString roleId) {
    Json params{{"Granted", granted}, {"SID", schoolId}, {"rID", roleId}, {"forAdminPortal", 0}};
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("addGroupPerm"), ServiceHelpers::unqueuedWrite());
    co_return channel_services_detail::grant(r);
}

QCoro::Task<Json> ChannelServices::linkParentWithLearners(Json params) {
    // Never kept in the offline queue: its stand-in answer read as linked, and a later refusal (an
    // unknown ID number) would reach no one while the parent was sent on as if linked.
    CallOptions options = ServiceHelpers::unqueuedWrite();
    options.succeededMappingKey = QStringLiteral("");
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("linkParentWithLearnersMultiple"), options);
    if (!r.delivered()) {
        // The gateway's text (its address, a status line, a proxy's page) is for the console.
        Json failed{{"success", false}, {"message", ReplyText::failureText(r)}};
        if (r.outcomeUnknown)
            failed["noReply"] = true; // it went out in full: the school may have made the link
        co_return failed;
    }
    if (r.refused()) {
        // A refusal is no link, whatever the gateway handed on.
        const Json &reply = r.refusedReply.is_object() ? r.refusedReply : r.value;
        Json refused = reply.is_object() ? reply : Json::object();
        refused["success"] = false;
        if (!refused.contains("message"))
            refused["message"] = r.refusal.isEmpty() ? QStringLiteral("An error occurred") : r.refusal;
        co_return refused;
    }
    // An empty body (or a map holding nothing) says nothing was linked: no "Linked successfully".
    if (r.valueMissing || r.value.is_null() || (r.value.is_array() && r.value.empty())) {
        Json unanswered{{"success", false}};
        co_return unanswered;
    }
    if (r.value.is_object()) {
        Json copy = r.value;
        co_return copy;
    }
    Json linked{{"success", true}, {"message", "Linked successfully"}};
    co_return linked;
}

QCoro::Task<ChannelServices::CodeSend> ChannelServices::linkAccSend(Json params) {
    // The code is needed now: offline the request fails at once rather than waiting in the queue
    // while the screen asks for a code that was never sent.
    CallOptions options = ServiceHelpers::unqueuedWrite();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("linkAccSend"), options);
    if (r.confirmed())
        co_return CodeSend::Sent;
    if (ReplyText::refusalShown(r))
        co_return CodeSend::Refused;
    co_return r.outcomeUnknown ? CodeSend::NoReply : CodeSend::NotSent;
}

QCoro::Task<ChannelServices::LinkVerify> ChannelServices::linkAccVerify(Json params) {
    CallOptions options = ServiceHelpers::unqueuedWrite();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("linkAccVerify"), options);
    if (r.confirmed())
        co_return LinkVerify::Verified;
    if (ReplyText::refusalShown(r))
        co_return LinkVerify::Refused;
    co_return r.outcomeUnknown ? LinkVerify::NoReply : LinkVerify::NotVerified;
}
