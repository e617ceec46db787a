#pragma once
// The backend actions of the school area: the user's school lists, the selected school's profile
// and menu, the school search, joining, creating and leaving schools, the school's directory
// lists, the role catalogue, special permissions and account linking. Stateless; one gateway call
// per operation.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/channels/channel_info_model.h"
#include "models/channels/channels_model.h"
#include "models/channels/join_channels_modal.h"
#include "models/home/menu_model.h"
#include "models/identity/roles_all_model.h"
#include "models/identity/user_model.h"
#include "models/learners/learners_modal.h"
#include "models/learners/teachers_model.h"

// One page of school search hits.
struct ChannelSearchPage {
    QList<JoinChannelsModal> channels;
    int total = 0;
    int page = 1;
};

// How "createChannel" ended.
struct ChannelCreation {
    bool created = false;      // the backend took it
    bool refusalShown = false; // refused with a "desc", which the gateway has shown
    bool noReply = false;      // it went out in full and no reply came: the school may have been created
};

// How "unfollowChannel" ended.
struct ChannelLeave {
    bool left = false;         // the backend took it (a leave is never kept offline)
    bool refusalShown = false; // refused with a "desc", which the gateway has shown
    bool noReply = false;      // it went out and no reply came: the school may have been left
};

class ChannelServices {
public:
    static constexpr int kSearchPageSize = 20;

    // "getUserChannelV2" {"UID"}: the user's schools; none when the call failed or its reply is no
    // list of schools (either must not pass for "no schools", or the stored list would be emptied).
    static QCoro::Task<std::optional<QList<ChannelsModel>>> fetchChannels(QString userId);
    // "getJoinChannelsV2" {"UID"}: schools the user may join (the backend answers 0 when there is
    // none); none when the call failed or its reply is no list.
    static QCoro::Task<std::optional<QList<JoinChannelsModal>>> fetchJoinChannels(QString userId);
    // "getChannelInfo" {"SID"}: the school's profile, or none.
    static QCoro::Task<std::optional<ChannelInfoModel>> fetchChannelsInfo(QString schoolId);
    // "getUserMenu" {"SID", "UserPerms", "UID", "adminPortal" "0"}: the menu, or none when the call
    // failed or was refused.
    static QCoro::Task<std::optional<QList<MenuModel>>> fetchMenus(QString schoolId, QString roleId, QString userId);
    // "getAllMenus" with the given parameters: the whole catalogue, or none on failure or refusal.
    static QCoro::Task<std::optional<QList<MenuModel>>> fetchAllMenus(Json params);

    // "searchChannels" {"country", "UID", "search", "org_type", "page", "limit" "20"}: one page of
    // hits; none when the call failed or was refused, or the reply is of another shape (no page
    // map, hits that are no list of maps). No data at all is an empty page with a total of 0.
    static QCoro::Task<std::optional<ChannelSearchPage>> searchChannels(QString country, QString orgType, int page,
                                                                        QString search, QString userId);
    // "addChannel" {"UID", "ID"}: joined only when the backend confirmed the membership; NoReply when
    // it went out in full and no reply came, so the user may be a member now.
    // Refused: refused with a reason ("desc"), which the gateway has shown.
    enum class JoinSent { Joined, NotJoined, Refused, NoReply };
    static QCoro::Task<JoinSent> addChannel(QString userId, QString schoolId);
    // "createChannel" with the caller's fields: created only when the backend took it.
    static QCoro::Task<ChannelCreation> createChannel(Json params);
    // "unfollowChannel" {"ChannelID", "UID"}: true only when the backend took it (or it was
    // queued while offline).
    static QCoro::Task<ChannelLeave> unfollowChannel(QString schoolId, QString userId);

    // "getTeachersChannel" {"SID", "pageSize", "pageIndex", "search"}: none on failure, on a
    // refusal, when a teacher cannot be read and when an item is no teacher with an ID.
    static QCoro::Task<std::optional<QList<TeachersModel>>> fetchTeachersChannels(QString schoolId, int pageSize,
                                                                                 int pageIndex, QString search);
    // "getTeachersChannel" {"SID", "loadAll" "1"}: every teacher of the school; none on failure, on a
    // refusal and for a reply of another shape (no list, an item that is no teacher or has no ID).
    static QCoro::Task<std::optional<QList<TeachersModel>>> fetchAllTeachersChannel(QString schoolId);
    // "getLearnersChannel" {"SID", "pageSize", "pageIndex" 0, "search"}: none on failure or refusal,
    // and for a reply of another shape (a text, a number, rows none of which is a learner).
    static QCoro::Task<std::optional<QList<LearnersModal>>> fetchLearnersChannels(QString schoolId, int pageSize,
                                                                                QString search);
    // "getLeerdersSpecific" {"SID", "Toelatingsnommer"}: the learner, an empty record when the
    // backend knows none by that code, none when no answer came.
    static QCoro::Task<std::optional<LearnersModal>> fetchLeerdersSpecific(QString code, QString schoolId);
    // "getAllUsers" {"SID", "pageSize", "pageIndex", "search"}: none on failure, on a refusal and
    // for a reply with a user that cannot be read.
    static QCoro::Task<std::optional<QList<UserModel>>> fetchUsersChannels(QString schoolId, int pageSize,
                                                                           int pageIndex, QString search);
    // How a teacher save ended: taken, not taken, refused with the backend's reason (which the
    // gateway has shown), no reply came after it went out in full, so the backend may have saved
    // the teacher, or kept offline to be sent once the connection is back (not saved yet).
    enum class TeacherSave { Saved, NotSaved, Refused, NoReply, Queued };
    // "addTeacher" / "updateTeacher" with the caller's map.
    static QCoro::Task<TeacherSave> createTeachersChannels(Json params);
    static QCoro::Task<TeacherSave> updateTeachersChannels(Json params);

    // "getPermCategories": the school's role catalogue, or none.
    static QCoro::Task<std::optional<QList<RolesAllModel>>> fetchAllRoles();
    // "addSpecialPerm" {"Granted", "SID", "UID", "forAdminPortal" 0} and "addGroupPerm" {"Granted",
    // "SID", "rID", "forAdminPortal" 0}: Saved only when the backend confirmed the grant (never
    // queued offline: a grant reported as not saved must not be replayed over a later one);
    // NoReply when it went out and no reply came in time (it may have been saved).
    enum class Grant { Saved, NotSaved, NoReply };
    static QCoro::Task<Grant> addSpecialPerm(QString granted, QString schoolId, QString userId);
    static QCoro::Task<Grant> addGroupPerm(QString granted, QString schoolId, QString roleId);
    // "linkParentWithLearnersMultiple" with the map (whole reply): {"success", "message"}.
    static QCoro::Task<Json> linkParentWithLearners(Json params);
    // "linkAccSend" {"Email", "RID"} and "linkAccVerify" {"Email", "Code", "RID", "UID"}: sent only
    // when the backend took the request; Refused when it said no in words the gateway has shown;
    // NoReply when it went out in full and no reply came, so the code may have been mailed (or used).
    enum class CodeSend { Sent, Refused, NotSent, NoReply };
    static QCoro::Task<CodeSend> linkAccSend(Json params);
    enum class LinkVerify { Verified, NotVerified, Refused, NoReply };
    static QCoro::Task<LinkVerify> linkAccVerify(Json params);

    // The reply readers (also used by tests).
    // None for a reply that is no list of schools (a text, a map without one, an item not a map).
    static std::optional<QList<ChannelsModel>> readChannels(const Json &value);
    static std::optional<QList<JoinChannelsModal>> readJoinChannels(const Json &value);
    static std::optional<ChannelInfoModel> readChannelInfo(const Json &value);
    static std::optional<ChannelSearchPage> readSearchPage(const Json &value);
    static std::optional<QList<LearnersModal>> readLearners(const Json &value);
    static std::optional<QList<RolesAllModel>> readRoles(const Json &value);
};
