#pragma once
// The user's schools ("channels"), the schools the user may still join and the selected school
// whose id every backend request carries. Registered permanently at start-up right after the
// session controller; found with Di::find<ChannelController>().
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/controller.h"
#include "core/keys_in_flight.h"
#include "core/json.h"
#include "core/rx.h"
#include "models/channels/channel_info_model.h"
#include "models/channels/channels_model.h"
#include "models/channels/join_channels_modal.h"
#include "models/learners/learners_modal.h"
#include "models/home/menu_model.h"
#include "models/identity/roles_all_model.h"
#include "models/identity/roles_model.h"
#include "models/learners/teachers_model.h"
#include "models/identity/user_model.h"
#include "services/channels/channel_services.h"

class ChannelController : public Controller {
    Q_OBJECT
public:
    Rx<ChannelsModel> selectedChannel;
    Rx<QList<ChannelsModel>> userChannels;
    Rx<QList<ChannelsModel>> &channelList = userChannels; // the name other screens use
    Rx<QList<JoinChannelsModal>> joinChannels;
    Rx<ChannelInfoModel> channelInfo;
    // The newest profile read was refused or got no answer (the profile held is then empty).
    Rx<bool> channelInfoUnread{false};
    // The newest read of the user's schools got no answer (the list held stays). A refusal is the
    // backend's answer: it reads as no schools.
    Rx<bool> channelsUnread{false};
    Rx<QList<MenuModel>> channelMenu;
    Rx<QList<MenuModel>> &menuList = channelMenu;          // the name other screens use
    // The newest menu read failed or was refused and no stored copy stood in: the empty menu held
    // is not the school's.
    Rx<bool> menuUnread{false};
    // The newest menu read is out (set by fetchMenu, cleared when it ends, is superseded or the user signs out).
    Rx<bool> menuLoading{false};
    // Menu assignment, the school directory, roles and school search (filled by their own operations).
    Rx<QList<MenuModel>> allMenus;
    Rx<QList<MenuModel>> &allMenuList = allMenus;
    Rx<QList<MenuModel>> allAdminPortalMenus;
    Rx<QList<MenuModel>> &adminPortalMenuList = allAdminPortalMenus;
    Rx<bool> menuSelectionApplied{false};
    Rx<bool> &menusPreselected = menuSelectionApplied;
    // Where each catalogue's load for the newest assignee stands. Failed: the call failed or was
    // refused (the catalogue is then empty but is not the assignee's).
    enum class MenuLoad { Idle, Loading, Loaded, Failed };
    Rx<MenuLoad> allMenusLoad{MenuLoad::Idle};
    Rx<MenuLoad> adminPortalMenusLoad{MenuLoad::Idle};
    Rx<MenuModel> selectedMenu;
    Rx<MenuModel> &currentMenu = selectedMenu;
    Rx<UserModel> selectedUser;
    Rx<RolesModel> selectedRole;
    Rx<LearnersModal> selectedLearner;
    Rx<QList<UserModel>> channelUsers;
    Rx<QList<LearnersModal>> channelLearners;
    Rx<QList<TeachersModel>> channelTeachers;
    Rx<QList<RolesModel>> gAllRoles;
    Rx<QList<RolesAllModel>> roleCatalogue;
    Rx<bool> rolesLoaded{false};
    // The last read of the roles failed (they could not be read, refused or unreadable).
    Rx<bool> rolesLoadFailed{false};
    Rx<QList<JoinChannelsModal>> searchResults;
    Rx<QString> searchCountry{QStringLiteral("ZA")};
    Rx<QString> searchOrgType{QStringLiteral("")};
    Rx<QString> searchText{QStringLiteral("")};
    Rx<int> searchPage{1};
    Rx<int> searchTotal{0};
    Rx<bool> isSearching{false};
    Rx<bool> hasSearched{false};
    // The newest first page got no answer: there are no results to show, not "none found".
    Rx<bool> searchFailed{false};
    // The newest further page got no answer: the hits held are not all there are. Asked for
    // again by the list's Retry (or the next scroll).
    Rx<bool> searchMoreFailed{false};
    QString userId;                                         // the signed-in user's ID as known here

    ChannelController();

    void onInit() override;

    // The stored selected school ("SELECTED_CHANNEL"); an empty record when missing or unreadable.
    ChannelsModel sSelectedChannels() const;
    // Stores the school with the signed-in user who chose it.
    void saveSelectedChannel(const ChannelsModel &channel);
    // Whether the stored school may stand for `uid`: stored by that user (or by nobody recorded).
    bool storedSelectionIsFor(const QString &uid) const;

    // The sign-in hand-off: restores the stored school, reloads the lists and opens "/home",
    // "/SwitchChannels" or "/termsAcceptance". `mayNavigate` (when given) is asked before it
    // navigates. Never fails.
    QCoro::Task<> onUserLogin(UserModel user, std::function<bool()> mayNavigate = {});
    QCoro::Task<> refreshChannels();
    QCoro::Task<> fetchChannels();
    QCoro::Task<> fetchJoinChannels();
    // Both lists read again at once: the user's schools and the ones to join.
    QCoro::Task<> fetchBothLists();
    QCoro::Task<> fetchLocal();
    QCoro::Task<> fetchMenu();
    QCoro::Task<> fetchChannelInfo();
    // Makes `channel` the selected school (its first role when it has none chosen, else the guest
    // role), stores it, loads its profile and menu, lets the other areas forget the previous
    // school, reloads the teacher record and opens "/homeSR" (or the picker when the user still
    // has to choose a role). A failure is logged; the school chosen stays selected and stored, and
    // "school_entered" still follows, so what waits for the switch reads that school. Another
    // school chosen before it ends stops it: only the newest choice's replies are kept.
    QCoro::Task<> addSelectedChannel(ChannelsModel channel);

    // Work other areas do when the user switches school, run by addSelectedChannel in this order
    // after the new school's profile and menu have loaded. One step per kind; it is skipped once
    // its owner is gone. A step that throws is logged and the next steps still run.
    enum class SchoolSwitchStep { PanelConfig, Classes, News, ImageCache, Directory, Learners, AdminPanel };
    using SchoolSwitchWork = std::function<QCoro::Task<>(ChannelsModel)>;
    void setSchoolSwitchStep(SchoolSwitchStep step, QObject *owner, SchoolSwitchWork work);
    // Runs `forget` each time the selected school becomes another one, however it was set (a
    // switch, or a sign-in that sets it directly); a new role at the same school is not another
    // school. For holders of one school's records. `fromNone`: also when a school is first chosen.
    // Nothing without the channel controller; the link ends with the owner.
    static void onSchoolChanged(QObject *owner, std::function<void()> forget, bool fromNone = true);
    // Runs `read` each time a switch of school has ended with the owner alive (the "school_entered"
    // point: the last school's records forgotten), for a page whose loads go through no shared
    // controller: it reads the school entered. A read still out then, and rows read before, are the
    // last school's. Nothing without the channel controller; the link ends with the owner.
    static void onSchoolEntered(QObject *owner, std::function<void()> read);

    // ---- search, join, create, leave ------------------------------------------------------
    // One page of school search hits for the search fields above; a new search (resetPage)
    // starts again at page 1. A new search asked for while one runs is made once that one ends
    // (whose reply is then dropped, unless it was for the same input); a next page asked for
    // meanwhile is not.
    QCoro::Task<> searchChannels(bool resetPage = true);
    // The next page, when fewer hits are held than the backend's total.
    QCoro::Task<> loadMoreSearchResults();
    // Joins the school, reloads the lists and enters it (as a guest when the backend does not
    // list it yet), or opens the picker to choose a role. Shows its own outcome.
    QCoro::Task<> addJoinChannel(QString schoolId, QString schoolName);
    // Creates a school; created only when the backend took it (the user's schools are then reloaded).
    QCoro::Task<ChannelCreation> createChannel(QString organizationName, QString contact, QString tel, QString email,
                                               QString website, QString postal, QString physical, QString fax, QString logo);
    // Leaves a school; true only when the backend took it. The selected school stays selected.
    QCoro::Task<bool> unfollowChannel(QString schoolId);
    // The same, also telling whether a refusal's reason has been shown already.
    QCoro::Task<ChannelLeave> leaveChannel(QString schoolId);

    // ---- menu catalogue ----------------------------------------------------------------------
    // The whole menu catalogue of the chosen role (or of the chosen user) for menu assignment.
    // Only replies for the role or user of the newest call change the catalogue: one asked for
    // an earlier assignee and answered late is dropped. Its load state (allMenusLoad or
    // adminPortalMenusLoad) follows the call; asking for another assignee also sets the other
    // catalogue's state back to Idle, since what it holds is no longer theirs.
    QCoro::Task<> fetchAllMenu(bool forAdminPortal = false);

    // ---- school directory ----------------------------------------------------------------------
    // A school switch or a sign-out empties what the look-ups below hold; a look-up asked before
    // it and answered late keeps and stores nothing. A search cut so is made again while the school
    // asked for is still selected (one asked as the school was being entered); else its answer is
    // none, it could not search.
    // The school id for look-ups; "" when none is selected ("0" and "null" count as none).
    QString directorySchoolId() const;
    // The names of the school's teachers matching a search (offline: the stored copy, else those
    // held); none when they could not be loaded (cut by a switch or a sign-out, an error), which a
    // field tells apart from a school without such teachers. No school selected: an empty list.
    QCoro::Task<std::optional<QStringList>> getTeacherList(QString search);
    // A page of the school's teachers (an empty page as one blank teacher) or users; none when the
    // page could not be read (refused, no reply, cut), the lists held then unchanged. A cut page is
    // not asked again: the lists open read from their start at "school_directory".
    QCoro::Task<std::optional<QList<TeachersModel>>> fetchTeachersChannels(int pageIndex, QString search);
    // The learners matching a search into channelLearners; their labels. Only the newest call's
    // reply changes channelLearners: an earlier search answered late is not kept.
    QCoro::Task<QStringList> getLearnersList(QString search);
    // The same search for a picker that can say it could not search: none when the school could
    // not be asked (no answer, refused, an error) and no stored copy answers for it.
    QCoro::Task<std::optional<QStringList>> searchLearnersList(QString search);
    QCoro::Task<std::optional<QList<LearnersModal>>> fetchLearnersForAutocomplete(QString search);
    // A scanned or typed code: the learner, an empty record when none has that code, none when the
    // backend gave no answer (or the answer came after a sign-out or school switch).
    QCoro::Task<std::optional<LearnersModal>> fetchLeerdersSpecific(QString code);
    QCoro::Task<std::optional<QList<UserModel>>> fetchUsersChannels(int pageSize, int pageIndex, QString search);
    // A teacher save. "All Roles" reloads after one that was taken or got no reply (which may have saved it).
    QCoro::Task<ChannelServices::TeacherSave> createTeacher(Json params);
    QCoro::Task<ChannelServices::TeacherSave> updateTeacher(Json params);
    static QString teachersCacheKey(const QString &sid, const QString &search);
    static QString learnersCacheKey(const QString &sid, const QString &search);
    static QString learnerLabel(const LearnersModal &learner);
    // The picker labels of these learners, in order: learnerLabel, told apart where two share one.
    static QStringList learnerLabels(const QList<LearnersModal> &learners);

    // ---- roles, special permissions, account linking ------------------------------------------
    QCoro::Task<> fetchAllRoles();
    QCoro::Task<> fetchAllRolesOnce();
    // Grants menu entries to every holder of `role`, else to the user `uID`. "Successfully added!"
    // and the return to the assignment pages follow only a confirmed grant; nothing is shown
    // when nothing was sent. True when granted.
    QCoro::Task<bool> addSpecialPermToUser(QString granted, QString role = {}, QString uID = {});
    // {"success", "message"} of the link request.
    QCoro::Task<Json> linkParentWithLearners(QStringList learnerIdNums, QString parentCell, QString parentEmail,
                                             QString parentIdNum, QString parentName, QString parentSurname,
                                             QString relationship);
    QCoro::Task<ChannelServices::CodeSend> linkAccSend(QString email, QString roleId);
    QCoro::Task<bool> linkAccVerify(QString email, QString code, QString roleId);
    // The same, telling a verification without a reply apart (the user's schools are then read
    // again, since the account may have been linked).
    QCoro::Task<ChannelServices::LinkVerify> verifyLinkedAccount(QString email, QString code, QString roleId);

    // ---- parent profile check ------------------------------------------------------------------
    // The area that keeps the parent's details answers whether they are incomplete; without it
    // they count as complete.
    using ParentDetailsCheck = std::function<QCoro::Task<bool>()>;
    void setParentDetailsCheck(QObject *owner, ParentDetailsCheck check);
    // After entering a school as a parent ("3") with incomplete details: the profile page on its
    // parent-details tab replaces the stack, unless the user signed out or chose another school
    // while the details were checked. True when it did.
    QCoro::Task<bool> sendParentToProfileIfIncomplete();

    // Named rebuild groups ("user_channels", "join_channels", "switch_channels", "home", ...):
    // screen parts listen to a group's `changed`. "school_directory" changes once another school's
    // directory has taken the place of the last one's; "school_entered" once a switch has ended,
    // every area's step run and the teacher record of the school (and role) entered loaded.
    Notifier &group(const QString &name);
    void refreshGroups(const QStringList &names);

    // The logo of a school as an address: relative paths go under the assets' "/images".
    static QString logoUrl(const QString &logo);
    static QString menuCacheKey(const QString &sid, const QString &roleId);

private:
    // `forUser`: whose schools the list is; a list of another user than the signed-in one is dropped.
    void processFetchedChannels(std::optional<QList<ChannelsModel>> list, const QString &forUser);
    // Sign-out: the school lists and the directory look-ups held are the last user's.
    void forgetUserLists();
    void loadMenuFromCache(const QString &sid, const QString &roleId);
    // The menu call's fields as the failed-call tracker keys them.
    Json menuCallParams() const;
    void trackMenuFailure(const QString &error);
    void clearMenuFailure();
    void registerMenuRetryHandler();
    QCoro::Task<bool> retryMenu();
    QString signedInUserId() const;
    // Opens the school picker 300 ms from now, unless it is open by then or another road opened
    // it meanwhile.
    void openPickerAfterDelay();
    bool pickerOpen() const;
    void clearDirectory();
    // Where a directory look-up was asked: whether the directory was cleared while it was out, and
    // whether it may be asked again (the same user at the same school, `asked` times so far).
    struct DirectoryAsk {
        QString sid;
        quint64 signOuts = 0;
        quint64 clears = 0;
    };
    DirectoryAsk directoryAsk() const;
    bool cutMeanwhile(const DirectoryAsk &ask) const;
    bool mayAskAgain(const DirectoryAsk &ask, int asked) const;
    QCoro::Task<std::optional<QStringList>> teacherNamesOnce(QString search);
    QCoro::Task<std::optional<QStringList>> learnerLabelsOnce(QString search);
    QCoro::Task<std::optional<QList<LearnersModal>>> learnersForPickerOnce(QString search);
    // Removes the directory look-ups under this key prefix (one school's teachers or learners)
    // that are past their time-to-live, at most once a minute: the searches kept stay within
    // about an hour's typing.
    void dropStaleSearches(const QString &prefix);
    void addPagesToRefresh(const QStringList &titles);
    QCoro::Task<std::optional<QList<RolesAllModel>>> loadRoles();

    QHash<QString, Notifier *> m_groups;
    struct SwitchStep {
        QPointer<QObject> owner;
        SchoolSwitchWork work;
    };
    QMap<int, SwitchStep> m_switchSteps;
    QPointer<QObject> m_parentCheckOwner;
    ParentDetailsCheck m_parentCheck;
    QString m_menusAskedFor;    // "school/session/UserPerms/UID" of the newest fetchAllMenu call
    quint64 m_learnersAsked = 0; // calls of getLearnersList so far
    quint64 m_directoryClears = 0; // calls of clearDirectory so far: a look-up asked before one is dropped
    QHash<QString, qint64> m_searchesSwept; // key prefix -> when dropStaleSearches last looked
    bool m_searchAgain = false;  // a new search was asked for while one ran
    quint64 m_switchesAsked = 0; // calls of addSelectedChannel so far
    quint64 m_infoAsked = 0;     // calls of fetchChannelInfo so far
    quint64 m_menuAsked = 0;     // calls of fetchMenu and sign-outs so far
    quint64 m_signOuts = 0;      // calls of forgetUserLists so far
    quint64 m_pickerOpenings = 0; // picker navigations sent at once: a delayed one due is then dropped
    QString m_listsUser;         // whose schools userChannels and joinChannels hold ("" for none)
    KeysInFlight<QString> m_joining; // schools whose join is out
};
