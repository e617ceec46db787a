#include "services/learners/class_service.h"

#include <vector>

#include "core/console.h"
#include "core/secret_mask.h"
#include "models/record_fields.h"
#include "services/learners/school_directory.h"
#include "utils/gateway/reply_text.h"
#include "utils/gateway/sent_for.h"
#include "utils/off_thread_reader.h"
#include "utils/service_helpers.h"
#include "utils/top_snack_bar.h"
#include "utils/type_util.h"

namespace class_service_detail {
CallOptions listCall() {
    CallOptions o;
    o.kind = ValueKind::MapList;
    return o;
}

// A list read through the gateway: none when it failed or was refused, or when one of its records
// cannot be read (the list was not had: it is no empty list, say no parents or no rooms). With a
// `key`, so is a list holding an item that is no record with that key.
template <class T>
QCoro::Task<std::optional<QList<T>>> readList(Json params, QString action, CallOptions o, const char *key = nullptr) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action, std::move(o));
    if (!r.accepted())
        co_return std::nullopt;
    if (key)
        co_return ServiceHelpers::tryReadRecords<T>(r.value, action, key);
    co_return ServiceHelpers::tryReadReplyList<T>(r.value, action);
}

// A list whose refusal is the backend's word that there are none: a refused reply reads as an
// empty list; a reply that never came, a status other than 200, a body that is no JSON or a
// record that cannot be read is no list. With a `key`, so is a list holding an item that is no
// record with that key.
template <class T>
QCoro::Task<std::optional<QList<T>>> readNoneList(Json params, QString action, CallOptions o, const char *key = nullptr) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), action, std::move(o));
    if (!ServiceHelpers::noneListAnswered(r))
        co_return std::nullopt;
    if (r.refused())
        co_return QList<T>();
    if (key)
        co_return ServiceHelpers::tryReadRecords<T>(r.value, action, key);
    co_return ServiceHelpers::tryReadReplyList<T>(r.value, action);
}

// A class's learners; none when one of them cannot be read or is no learner with an ID (the class
// is then unknown, not empty: roll call must not take it for a class without learners).
std::optional<QList<LearnersModal>> childrenDetails(const Json &value) {
    return ServiceHelpers::tryReadRecords<LearnersModal>(value, QStringLiteral("getChildrenDetails"), "ID");
}

// "getAllLearners": a list reply's entries must all be learners; anything else is no learner.
std::optional<QList<LearnersModal>> allLearners(const Json &value) {
    if (!value.is_array())
        return QList<LearnersModal>();
    try {
        return ::readList<LearnersModal>(value, QStringLiteral("getAllLearners"), OnBadItem::Fail);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("getAllLearners: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QString text(const Json &v) { return v.is_null() ? QStringLiteral("") : TypeUtil::textForm(v); }

// A result map of the maintenance actions: the whole reply when it is a map, else `done` when the
// backend confirmed it; a refusal, a failed request or an unconfirmed reply gives "success" false
// with the backend's text (or `failed`).
Json resultMap(const GatewayReply &r, const char *messageKey, const QString &done, const QString &failed) {
    const QString key = QString::fromLatin1(messageKey);
    if (r.refused()) {
        Json out = r.refusedReply.is_object() ? r.refusedReply : Json::object();
        out["success"] = false;
        if (TypeUtil::field(out, messageKey).is_null())
            out[messageKey] = r.refusal.isEmpty() ? failed : r.refusal;
        return out;
    }
    if (!r.delivered()) { // the gateway's own text (the API address, a status line) is for the console
        Console::line(QStringLiteral("Class write failed: ") + r.error);
        return Json{{"success", false}, {messageKey, ReplyText::failureText(r)}};
    }
    if (r.value.is_object())
        return r.value;
    // An empty or bare reply confirms nothing: the school may have stored nothing.
    if (!r.confirmedOrQueued())
        return Json{{"success", false}, {messageKey, failed}};
    return Json{{"success", true}, {messageKey, done}};
}

// Adding or removing a school's learner: as resultMap with "desc", but one that went out and got
// no reply in time says so (the school may have done it) and carries "outcomeUnknown" true.
Json learnerWriteResult(const GatewayReply &r, const QString &done, const QString &failed, const QString &noReply) {
    if (!r.confirmedOrQueued() && r.outcomeUnknown)
        return Json{{"success", false}, {"outcomeUnknown", true}, {"desc", noReply}};
    return resultMap(r, "desc", done, failed);
}

// A delete or merge: as resultMap, but one that went out and got no reply in time says so (the
// school may have done it) and carries "outcomeUnknown" true.
Json changeResult(const GatewayReply &r, const QString &done, const QString &failed, const QString &noReply) {
    if (!r.confirmed() && r.outcomeUnknown)
        return Json{{"success", false}, {"outcomeUnknown", true}, {"message", noReply}};
    return resultMap(r, "message", done, failed);
}

QString pluralS(int n) { return n > 1 ? QStringLiteral("s") : QString(); }
} // namespace class_service_detail

// ---- reads ---------------------------------------------------------------------------------

QCoro::Task<std::optional<QList<LearnersModal>>> ClassService::fetchChildrenPerClass(QString classId, int pageIndex,
                                                                                    QString classType) {
    Json params{{"KlasID", classId}, {"pageSize", 1000}, {"pageIndex", pageIndex},
                {"classType", classType.isNull() ? QStringLiteral("") : classType}};
    GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getChildrenDetails"),
                                                           class_service_detail::listCall());
    if (!ServiceHelpers::noneListAnswered(r)) // a refusal is the backend's word that there are none
        co_return std::nullopt;
    // A class may hold a few thousand learners: read them off the window's thread.
    std::optional<QList<LearnersModal>> list = co_await OffThreadReader::read(std::move(r.value), &class_service_detail::childrenDetails);
    if (list)
        ServiceHelpers::dropRepeated(*list, [](const LearnersModal &l) { return l.id; });
    co_return list;
}

QCoro::Task<std::optional<QList<LearnersModal>>> ClassService::fetchAllLearners(QString pageIndex, QString search) {
    Json params{{"pageIndex", pageIndex}, {"search", search.isNull() ? QStringLiteral("") : search}};
    GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getAllLearners"),
                                                           class_service_detail::listCall());
    if (!ServiceHelpers::noneListAnswered(r)) // a refusal is the backend's word that there are none
        co_return std::nullopt;
    std::optional<QList<LearnersModal>> list = co_await OffThreadReader::read(std::move(r.value), &class_service_detail::allLearners);
    co_return list;
}

QCoro::Task<std::optional<QList<ClassTypesModel>>> ClassService::fetchClassesTypes(Json params) {
    if (!params.is_object())
        params = Json::object();
    params["pageSize"] = "100";
    co_return co_await class_service_detail::readNoneList<ClassTypesModel>(std::move(params), QStringLiteral("getClassesTypes"),
                                                                           class_service_detail::listCall());
}

QCoro::Task<std::optional<QList<ClassesModel>>> ClassService::fetchClassPerTeacherList(QString teacherId, QString classType) {
    Json params{{"TID", teacherId.isNull() ? QStringLiteral("") : teacherId},
                {"classType", classType.isNull() ? QStringLiteral("") : classType},
                {"classID", ""}};
    co_return co_await class_service_detail::readNoneList<ClassesModel>(std::move(params), QStringLiteral("getClassesTeacher"),
                                                                        class_service_detail::listCall(), "ID");
}

QCoro::Task<std::optional<QList<ClassLokaal>>> ClassService::fetchLokaalClass(QString search) {
    co_return co_await fetchLokaalClassPage(std::move(search), 0);
}

QCoro::Task<std::optional<QList<ClassLokaal>>> ClassService::fetchLokaalClassPage(QString search, int pageIndex) {
    Json params{{"search", search.isNull() ? QStringLiteral("") : search}, {"pageIndex", pageIndex}, {"pageSize", 10}};
    co_return co_await class_service_detail::readList<ClassLokaal>(std::move(params), QStringLiteral("getClassLokaal"),
                                                                   class_service_detail::listCall());
}

QCoro::Task<std::optional<QList<ParentsDetailsModel>>> ClassService::fetchParentsOfLearner(QString learnerId) {
    Json params{{"LID", learnerId}};
    co_return co_await class_service_detail::readList<ParentsDetailsModel>(std::move(params), QStringLiteral("getParent_v2"),
                                                                           class_service_detail::listCall());
}

QCoro::Task<std::optional<QList<ClassesModel>>> ClassService::fetchRegClass() {
    Json params{{"search", ""}, {"pageIndex", 0}, {"pageSize", 1000}};
    co_return co_await class_service_detail::readList<ClassesModel>(std::move(params), QStringLiteral("getClasses"),
                                                                    class_service_detail::listCall(), "ID");
}

QCoro::Task<std::optional<QList<LearnersModal>>> ClassService::fetchChildStatus(Json params) {
    co_return co_await class_service_detail::readList<LearnersModal>(std::move(params), QStringLiteral("getChildStatus"),
                                                                     class_service_detail::listCall());
}

QCoro::Task<std::optional<QList<DisciplineModel>>> ClassService::fetchDiscipline(bool positive, QString search,
                                                                                QString classType) {
    Json params{{"Positive", positive ? "1" : "-1"},
                {"search", search.isNull() ? QStringLiteral("") : search},
                {"classType", classType.isNull() ? QStringLiteral("") : classType}};
    auto list = co_await class_service_detail::readNoneList<DisciplineModel>(std::move(params), QStringLiteral("getAllDiscipline"),
                                                                             class_service_detail::listCall());
    if (list)
        ServiceHelpers::dropRepeated(*list, [](const DisciplineModel &d) { return d.id; });
    co_return list;
}

QCoro::Task<std::optional<QList<DailyActivitiesModel>>> ClassService::fetchDailyActivitiesRange(QString learnerId,
                                                                                              QString startDate,
                                                                                              QString endDate) {
    Json params{{"LID", learnerId}, {"startDate", startDate}, {"endDate", endDate}};
    co_return co_await class_service_detail::readList<DailyActivitiesModel>(
        std::move(params), QStringLiteral("getDailyActivitiesRange"), class_service_detail::listCall());
}

QList<LearnersModal> ClassService::readLearners(const Json &value) {
    return class_service_detail::childrenDetails(value).value_or(QList<LearnersModal>());
}

// ---- roll call -----------------------------------------------------------------------------

QCoro::Task<bool> ClassService::addLearnersRollCall(Json params) {
    const Sent sent = co_await sendLearnersRollCall(std::move(params));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassService::sendLearnersRollCall(Json params) {
    CallOptions o;
    o.showLoadingIndicator = false;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addLearnersRollCall"), o);
    co_return Sent{r.confirmedOrQueued(), !r.confirmedOrQueued() && r.outcomeUnknown, WriteOutcome::of(r).message,
                   r.kind == GatewayReply::Kind::Queued};
}

QCoro::Task<bool> ClassService::addClassActivities(Json params) {
    // Sent for a school named in the request: its success is not shown once another is chosen.
    const QString forSchool = params.contains("SID") ? TypeUtil::textForm(params["SID"]) : QString();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addClassActivities"));
    if (!r.delivered()) {
        Console::line(QStringLiteral("addClassActivities failed: ") + r.error);
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to add class activities: ") + ReplyText::failureText(r));
        co_return false;
    }
    const Json &said = TypeUtil::field(r.value, {"desc", "message"});
    Console::line(QStringLiteral("addClassActivities: ") + TypeUtil::textForm(SecretMask::maskForLog(r.value)) + QStringLiteral(" (") +
                  (said.is_null() ? (r.refused() && !r.refusal.isEmpty() ? r.refusal : QStringLiteral("Unknown status"))
                                  : TypeUtil::textForm(said)) +
                  QLatin1Char(')'));
    if (!r.confirmedOrQueued())
        co_return false;
    // Kept offline, nothing is added yet.
    if (r.kind != GatewayReply::Kind::Queued && (forSchool.isEmpty() || forSchool == SchoolDirectory::selectedSid()))
        TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Class activities added successfully"));
    co_return true;
}

// ---- class administration ------------------------------------------------------------------

QCoro::Task<ClassService::ClassAdded> ClassService::addClass(Json map) {
    using class_service_detail::text;
    if (!map.is_object())
        map = Json::object();
    map["SID"] = SchoolDirectory::selectedSid();
    map["path"] = "addClassesV2";
    map["Vak"] = text(TypeUtil::field(map, "VakPrefix"));
    map["LokaalID"] = TypeUtil::field(map, "LokaalID").is_null() ? QStringLiteral("4") : text(map["LokaalID"]);
    map["TID"] = text(TypeUtil::field(map, "TID"));
    map["TypeID"] = text(TypeUtil::field(map, "TypeID"));
    map.erase("VakPrefix");
    Console::line(QStringLiteral("addClassesV2: ") + TypeUtil::textForm(SecretMask::maskForLog(map)));
    // Sent at once or not at all: kept offline it read as made, and its name, unchecked for a
    // duplicate, was refused later in the queue where no one sees it.
    CallOptions o = ServiceHelpers::unqueuedWrite();
    o.succeededMappingKey = QStringLiteral(""); // the whole reply
    o.shouldShowPopup = false;                  // its text is shown with this operation's own message
    // Answered after a sign-out or a change of school, it is not the next user's or school's to hear.
    const SentFor sentFor = SentFor::now();
    const GatewayReply r = co_await HttpService::instance().send(std::move(map), QStringLiteral("addClassesV2"), o);
    const bool tell = sentFor.stillHere();
    if (!r.delivered() && r.outcomeUnknown) {
        // It may have been created: "Create" again would make a second one.
        Console::line(QStringLiteral("addClassesV2 got no reply in time: ") + r.error);
        if (tell)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the class may have been created. Please check "
                                                                       "the classes before creating it again."),
                               6000);
        co_return ClassAdded::NoReply;
    }
    if (!r.delivered()) {
        Console::line(QStringLiteral("addClassesV2 failed: ") + r.error);
        if (tell)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to add class: ") + ReplyText::failureText(r));
        co_return ClassAdded::NotCreated;
    }
    const Json &reply = r.refused() ? r.refusedReply : r.value;
    const Json &said = TypeUtil::field(reply, {"desc", "mess"});
    const QString message = said.is_null() ? QStringLiteral("Unknown error") : TypeUtil::textForm(said);
    if (r.confirmedOrQueued()) {
        const bool copied = TypeUtil::field(r.value, "learnersError").is_null();
        if (!copied)
            Console::line(QStringLiteral("addClassesV2: learners not copied: ") + TypeUtil::textForm(r.value["learnersError"]));
        co_return copied ? ClassAdded::Created : ClassAdded::CreatedWithoutLearners;
    }
    if (!tell)
        co_return ClassAdded::NotCreated;
    if (TypeUtil::isTrue(TypeUtil::field(reply, "duplicate"))) {
        TopSnackBar::warning(QStringLiteral("Duplicate Class / Duplikaat Klas"), message, 6000);
        co_return ClassAdded::NotCreated;
    }
    TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to add class: ") + message);
    co_return ClassAdded::NotCreated;
}

QCoro::Task<bool> ClassService::renameClass(QString classId, QString newName, QString teacherId, QString typeId) {
    const Sent sent = co_await sendRenameClass(std::move(classId), std::move(newName), std::move(teacherId), std::move(typeId));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassService::sendRenameClass(QString classId, QString newName, QString teacherId, QString typeId) {
    Json params{{"path", "updateClasses"},
                {"ID", classId},
                {"Vak", newName},
                {"TID", teacherId.isEmpty() ? QStringLiteral("0") : teacherId},
                {"LokaalID", "0"},
                {"TypeID", typeId.isEmpty() ? QStringLiteral("0") : typeId}};
    CallOptions o;
    o.succeededMappingKey = QStringLiteral("success");
    const SentFor sentFor = SentFor::now();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("updateClasses"), o);
    const bool tell = sentFor.stillHere(); // else the next user's or school's screen
    if (!r.delivered() && r.outcomeUnknown) {
        // It may have been renamed: not told as failed.
        Console::line(QStringLiteral("updateClasses got no reply in time: ") + r.error);
        if (tell)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the class may have been renamed. Please check "
                                                                       "the class before renaming it again."),
                               6000);
        co_return Sent{false, true, {}};
    }
    if (!r.delivered()) {
        Console::line(QStringLiteral("updateClasses failed: ") + r.error);
        if (tell)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to rename class: ") + ReplyText::failureText(r));
        co_return Sent{};
    }
    if (!r.confirmedOrQueued())
        co_return Sent{}; // the gateway has shown the backend's reason
    if (r.kind == GatewayReply::Kind::Queued) { // the school does not have it yet
        if (tell)
            TopSnackBar::success(QStringLiteral("Saved offline"), QStringLiteral("The new name will be sent once you are back online."));
        co_return Sent{true, false, {}, true};
    }
    if (tell)
        TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Class renamed successfully"));
    co_return Sent{true, false, {}};
}

QCoro::Task<Json> ClassService::deleteClassV2(QString classId) {
    Json params{{"ID", classId}};
    // Sent at once or not at all: kept offline, the card went at once and the change ran later
    // against whatever the classes had become, a refusal then reaching no one.
    CallOptions o = ServiceHelpers::unqueuedWrite();
    o.succeededMappingKey = QStringLiteral("");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("deleteClassesV2"), o);
    Console::line(QStringLiteral("deleteClassesV2: ") + (r.delivered() ? TypeUtil::textForm(SecretMask::maskForLog(r.value)) : r.error));
    co_return class_service_detail::changeResult(r, QStringLiteral("Class deleted successfully"), QStringLiteral("Failed to delete class"),
                                                 QStringLiteral("No reply came in time: the class may have been deleted. Please check "
                                                                "the classes shown before deleting it again."));
}

QCoro::Task<Json> ClassService::mergeClasses(QString sourceClassId, QString targetClassId) {
    Json params{{"sourceClassId", sourceClassId}, {"targetClassId", targetClassId}};
    CallOptions o = ServiceHelpers::unqueuedWrite(); // as a delete: it cannot be undone
    o.succeededMappingKey = QStringLiteral("");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("mergeClasses"), o);
    Console::line(QStringLiteral("mergeClasses: ") + (r.delivered() ? TypeUtil::textForm(SecretMask::maskForLog(r.value)) : r.error));
    co_return class_service_detail::changeResult(r, QStringLiteral("Classes merged successfully"), QStringLiteral("Failed to merge classes"),
                                                 QStringLiteral("No reply came in time: the classes may have been merged. Please check "
                                                                "the classes shown before merging again."));
}

QCoro::Task<bool> ClassService::addLearnerToClass(Json map) {
    const Sent sent = co_await sendAddLearnerToClass(std::move(map));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassService::sendAddLearnerToClass(Json map) {
    if (!map.is_object())
        map = Json::object();
    map["path"] = "addLearnerToClass";
    map["SID"] = SchoolDirectory::selectedSid();
    if (map.contains("Toelatingsnommer")) {
        map["Toelatingsnommers"] = map["Toelatingsnommer"];
        map.erase("Toelatingsnommer");
    }
    if (map.contains("Toelatingsnommers") && map["Toelatingsnommers"].is_string()) {
        QString numbers = map["Toelatingsnommers"].get<QString>();
        if (numbers.endsWith(QLatin1Char(',')))
            numbers.chop(1);
        map["Toelatingsnommers"] = numbers;
    }
    Console::line(QStringLiteral("addLearnerToClass: ") + TypeUtil::textForm(SecretMask::maskForLog(map)));
    CallOptions o;
    o.shouldShowPopup = false; // the reason goes into this operation's own message
    const SentFor sentFor = SentFor::now();
    const GatewayReply r = co_await HttpService::instance().send(std::move(map), QStringLiteral("addLearnerToClass"), o);
    const bool tell = sentFor.stillHere(); // else the next user's or school's screen
    if (!r.delivered() && r.outcomeUnknown) {
        // They may have been added: not told as failed.
        Console::line(QStringLiteral("addLearnerToClass got no reply in time: ") + r.error);
        if (tell)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the learners may have been added to the class. "
                                                                       "Please check the class before adding them again."),
                               6000);
        co_return Sent{false, true, {}};
    }
    if (!r.delivered()) {
        Console::line(QStringLiteral("addLearnerToClass failed: ") + r.error);
        if (tell)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to add learner to class: ") + ReplyText::failureText(r));
        co_return Sent{};
    }
    Console::line(QStringLiteral("addLearnerToClass reply: ") + TypeUtil::textForm(SecretMask::maskForLog(r.value)) + QStringLiteral(" (") +
                  TypeUtil::typeName(r.value) + QLatin1Char(')'));
    if (r.kind == GatewayReply::Kind::Queued) { // the school does not have them yet
        if (tell)
            TopSnackBar::success(QStringLiteral("Saved offline"),
                                 QStringLiteral("The learners will be added to the class once you are back online."));
        co_return Sent{true, false, {}, true};
    }
    // The reply's data has the last word: false, or a map whose "success" is false, is learners not
    // added, though the request itself went through.
    const Json &dataSuccess = r.value.is_object() ? TypeUtil::field(r.value, "success") : r.value;
    const bool dataSaysNo = dataSuccess.is_boolean() && !dataSuccess.get<bool>();
    if (r.confirmedOrQueued() && !dataSaysNo) {
        if (tell)
            TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Learner added to class successfully"));
        co_return Sent{true, false, {}};
    }
    if (r.confirmed() && dataSaysNo && r.value.is_object()) {
        const Json &desc = TypeUtil::field(r.value, "desc");
        const QString said = desc.is_null() ? QString() : TypeUtil::textForm(desc).trimmed();
        if (tell)
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to add learner to class: ") +
                                                            (said.isEmpty() ? QStringLiteral("Unknown status") : said));
        co_return Sent{false, false, said};
    }
    if (r.confirmed() && dataSaysNo)
        co_return Sent{}; // the data said false: the page says the learners were not added
    if (tell)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to add learner to class: ") +
                                                        (r.refusal.isEmpty() ? QStringLiteral("Unknown status") : r.refusal));
    co_return Sent{false, false, r.refusal};
}

QCoro::Task<bool> ClassService::deleteLearnerFromClass(Json params) {
    const Sent sent = co_await sendDeleteLearnerFromClass(std::move(params));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassService::sendDeleteLearnerFromClass(Json params) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("deleteLearnerFromClass"));
    co_return Sent{r.confirmedOrQueued(), !r.confirmedOrQueued() && r.outcomeUnknown, WriteOutcome::of(r).message,
                   r.kind == GatewayReply::Kind::Queued};
}

QCoro::Task<Json> ClassService::addLearnerToSchool(NewSchoolLearner l) {
    Json params{{"Name", l.name},
                {"Surname", l.surname},
                {"Graad", l.grade},
                {"Geslag", l.gender},
                {"Toelatingsnommer", l.admissionNumber},
                {"RegKlas", ""},
                {"Ouderdom", l.age},
                {"Status", "Active"},
                {"UID", ""},
                {"TPWD", ""},
                {"Foto", ""},
                {"IDNumber", l.idNumber},
                {"SamsNr", l.samsNumber}};
    for (auto &[key, value] : params.items())
        if (value.is_null())
            value = "";
    Console::line(QStringLiteral("addLearner: ") + TypeUtil::textForm(SecretMask::maskForLog(params)));
    // Sent at once or not at all: kept offline, the learner read as added while the school had not
    // checked the admission number, and a refusal met later in the queue reached no one.
    CallOptions o = ServiceHelpers::unqueuedWrite();
    o.succeededMappingKey = QStringLiteral("");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addLearner"), o);
    Console::line(QStringLiteral("addLearner reply: ") + (r.delivered() ? TypeUtil::textForm(SecretMask::maskForLog(r.value)) : r.error));
    co_return class_service_detail::learnerWriteResult(r, QStringLiteral("Learner added successfully"), QStringLiteral("Failed to add learner"),
                                                       QStringLiteral("No reply came in time: the learner may have been added. Please "
                                                                      "check the list before adding again."));
}

QCoro::Task<Json> ClassService::deleteLearnerFromSchool(QString learnerId) {
    Console::line(QStringLiteral("deleteLearner: ") + learnerId);
    Json params{{"ID", learnerId}};
    // Sent at once or not at all: kept offline, the learner left the list as removed and the
    // permanent removal ran later against whatever the school's records had become.
    CallOptions o = ServiceHelpers::unqueuedWrite();
    o.succeededMappingKey = QStringLiteral("");
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("deleteLearner"), o);
    co_return class_service_detail::learnerWriteResult(r, QStringLiteral("Learner deleted successfully"),
                                                       QStringLiteral("Failed to delete learner"),
                                                       QStringLiteral("No reply came in time: the learner may have been removed. Please "
                                                                      "check the list before removing again."));
}

// ---- discipline ----------------------------------------------------------------------------

QCoro::Task<QString> ClassService::processSingleDemerit(QString admissionNumber, DisciplineAward a) {
    Json params{{"AdminNr", admissionNumber},       {"KlasID", a.classId},
                {"Onderwyser", a.teacherId},         {"DID", a.disciplineId},
                {"Notas", a.notes},                  {"signatureEncoded", a.signatureEncoded},
                {"signatureRefuse", a.signatureRefuse}, {"signatureWitness", a.signatureWitness}};
    for (auto &[key, value] : params.items())
        if (value.is_null())
            value = "";
    CallOptions o;
    o.showLoadingIndicator = false;
    o.shouldShowPopup = false;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addDiscipline"), o);
    if (!r.delivered()) {
        Console::line(QStringLiteral("addDiscipline failed for ") + admissionNumber + QStringLiteral(": ") + r.error);
        // It went out and no reply came: the school may have recorded it.
        co_return r.outcomeUnknown ? QStringLiteral("noReply") : QStringLiteral("failed");
    }
    // A refusal arrives whole (the action passes refusals through); an accepted reply as its data.
    if (r.refused()) {
        Console::line(QStringLiteral("addDiscipline refused for ") + admissionNumber + QStringLiteral(": ") + r.refusal);
        co_return QStringLiteral("failed");
    }
    // Kept offline to be sent later: the school does not have it yet.
    if (r.kind == GatewayReply::Kind::Queued)
        co_return QStringLiteral("queued");
    // A reply that does not say it was recorded (no "success" true) is no award given.
    if (!r.confirmed()) {
        Console::line(QStringLiteral("addDiscipline not confirmed for ") + admissionNumber);
        co_return QStringLiteral("failed");
    }
    // The data saying it was not recorded ("success" false) is no award given either.
    const Json &recorded = TypeUtil::field(r.value, "success");
    if (recorded.is_boolean() && !recorded.get<bool>()) {
        const Json &desc = TypeUtil::field(r.value, "desc");
        Console::line(QStringLiteral("addDiscipline not recorded for ") + admissionNumber + QStringLiteral(": ") +
                      (desc.is_null() ? QStringLiteral("no reason given") : TypeUtil::textForm(desc)));
        co_return QStringLiteral("failed");
    }
    // A duplicate as true, 1, "1" or "true": never told as awarded.
    if (TypeUtil::toBool(TypeUtil::field(r.value, "isDuplicate"))) {
        Console::line(QStringLiteral("addDiscipline duplicate for ") + admissionNumber);
        co_return QStringLiteral("duplicate");
    }
    co_return QStringLiteral("success");
}

QCoro::Task<bool> ClassService::addDiscipline(DisciplineAward award) {
    using class_service_detail::pluralS;
    const QStringList numbers = award.admissionNumbers.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString Word = award.isMerit ? QStringLiteral("Merit") : QStringLiteral("Demerit");
    const QString words = award.isMerit ? QStringLiteral("merits") : QStringLiteral("demerits");
    const QString word = award.isMerit ? QStringLiteral("merit") : QStringLiteral("demerit");
    // Every learner's request starts at once (tasks run until their first wait); the outcomes are
    // collected in the order of the learners given.
    const SentFor sentFor = SentFor::now();
    std::vector<QCoro::Task<QString>> running;
    running.reserve(size_t(numbers.size()));
    for (const QString &n : numbers)
        running.push_back(processSingleDemerit(n, award));
    QStringList succeeded, duplicates, failed, queued;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const QString outcome = co_await std::move(running[size_t(i)]);
        if (outcome == QLatin1String("success"))
            succeeded << numbers[i];
        else if (outcome == QLatin1String("duplicate"))
            duplicates << numbers[i];
        else if (outcome == QLatin1String("queued"))
            queued << numbers[i];
        else
            failed << numbers[i];
    }
    const int s = int(succeeded.size()), d = int(duplicates.size()), f = int(failed.size());
    // Answered after a sign-out or a change of school, the summary is not the next user's or school's.
    const bool tell = sentFor.stillHere();
    if (s == 0 && d == 0 && f == 0 && !queued.isEmpty()) {
        if (tell)
            TopSnackBar::success(QStringLiteral("Saved offline"),
                                 QStringLiteral("The ") + word + QStringLiteral(" will be sent once you are back online."));
        co_return true;
    }
    if (s > 0)
        Console::line(QStringLiteral("✅ Added ") + QString::number(s) + QLatin1Char(' ') + words);
    if (d > 0)
        Console::line(QStringLiteral("⚠️ ") + QString::number(d) + QStringLiteral(" duplicates (captured in the last 5 minutes)"));
    if (f > 0)
        Console::line(QStringLiteral("❌ Failed for ") + QString::number(f) + QStringLiteral(": ") + failed.join(QStringLiteral(", ")));
    if (s == 0 && f > 0) {
        Console::line(QStringLiteral("Failed to add ") + word + QStringLiteral(" for all learners: ") + failed.join(QStringLiteral(", ")));
        co_return false;
    }
    if (!tell)
        co_return true;
    if (s == 0 && d > 0) {
        TopSnackBar::show(TopSnackBar::Kind::Warning, QStringLiteral("Already Given"),
                          (d == 1 ? QStringLiteral("This learner already received") : QStringLiteral("These learners already received")) +
                              QStringLiteral(" this ") + word +
                              QStringLiteral(" in the last 5 minutes. Wait a moment or choose a different type."),
                          4000, true);
    } else if (s > 0 && d > 0) {
        TopSnackBar::warning(QStringLiteral("Partially Added"),
                             Word + QStringLiteral(" added for ") + QString::number(s) + QStringLiteral(" learner") + pluralS(s) +
                                 QStringLiteral(". ") + QString::number(d) + QStringLiteral(" already received this ") + word +
                                 QStringLiteral(" in the last 5 minutes."),
                             5000);
    } else if (s > 0 && f > 0) {
        TopSnackBar::warning(QStringLiteral("Partial Success"),
                             Word + QStringLiteral(" added for ") + QString::number(s) + QStringLiteral(" learner") + pluralS(s) +
                                 QStringLiteral(". Failed for ") + QString::number(f) + QStringLiteral(" learner") + pluralS(f) +
                                 QLatin1Char('.'),
                             5000);
    } else if (s > 0) {
        TopSnackBar::success(Word + QStringLiteral(" Added"),
                             Word + QStringLiteral(" added for ") + QString::number(s) + QStringLiteral(" learner") + pluralS(s), 2000);
    }
    co_return true;
}

// ---- notes and daily activities ------------------------------------------------------------

QCoro::Task<bool> ClassService::addLearnersNotes(Json note) {
    const Sent sent = co_await sendLearnersNotes(std::move(note));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassService::sendLearnersNotes(Json note) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(note), QStringLiteral("addLearnerNotesV3"));
    Sent out;
    out.message = WriteOutcome::of(r).message;
    if (!r.accepted()) {
        out.outcomeUnknown = r.outcomeUnknown;
        co_return out;
    }
    if (r.kind == GatewayReply::Kind::Queued) { // kept offline: not with the learners yet
        out.ok = true;
        out.queued = true;
        co_return out;
    }
    if (r.value.is_object())
        out.ok = TypeUtil::isTrue(TypeUtil::field(r.value, "success"));
    else
        out.ok = TypeUtil::isTrue(r.value);
    co_return out;
}

QCoro::Task<bool> ClassService::addDailyActivity(Json params) {
    const Sent sent = co_await sendDailyActivity(std::move(params));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassService::sendDailyActivity(Json params) {
    CallOptions o;
    o.showLoadingIndicator = false;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addDailyActivity"), o);
    co_return Sent{r.confirmedOrQueued(), !r.confirmedOrQueued() && r.outcomeUnknown, WriteOutcome::of(r).message,
                   r.kind == GatewayReply::Kind::Queued, ReplyText::refusalShown(r)};
}

QCoro::Task<bool> ClassService::backinClassService(Json params) {
    const Sent sent = co_await sendBackAtSchool(std::move(params));
    co_return sent.ok;
}

QCoro::Task<ClassService::Sent> ClassService::sendBackAtSchool(Json params) {
    CallOptions o;
    o.showLoadingIndicator = false;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("backAtSchool"), o);
    co_return Sent{r.confirmedOrQueued(), !r.confirmedOrQueued() && r.outcomeUnknown, WriteOutcome::of(r).message,
                   r.kind == GatewayReply::Kind::Queued};
}

// ---- timetables ----------------------------------------------------------------------------

QCoro::Task<WriteOutcome> ClassService::addTimeTableClassAllocatedService(Json params) {
    const Sent sent = co_await sendTimeTableClassAllocated(std::move(params));
    co_return WriteOutcome{sent.ok, sent.message};
}

QCoro::Task<ClassService::Sent> ClassService::sendTimeTableClassAllocated(Json params) {
    // Sent at once or not at all: the school checks the slot for clashes and the teacher must see
    // them; kept offline, a clash on the later send would drop it with no one told.
    CallOptions o = ServiceHelpers::unqueuedWrite();
    o.shouldShowPopup = false; // the screen shows the outcome
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addTimeTableClassAllocated"), o);
    const WriteOutcome out = WriteOutcome::of(r);
    const bool ok = r.confirmedOrQueued();
    co_return Sent{ok, !ok && r.outcomeUnknown, r.delivered() ? out.message : QString()};
}

QCoro::Task<WriteOutcome> ClassService::removeTimeTableClassAllocatedService(Json params) {
    CallOptions o;
    o.shouldShowPopup = false;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("deleteTimeTableClassAllocated"), o);
    WriteOutcome out = WriteOutcome::of(r);
    if (!r.delivered())
        out.message.clear();
    co_return out;
}

QCoro::Task<std::optional<Json>> ClassService::addTimeTableClassAllocatedRaw(Json params) {
    CallOptions o = ServiceHelpers::unqueuedWrite(); // as sendTimeTableClassAllocated: never kept offline
    o.succeededMappingKey = QStringLiteral("");
    o.shouldShowPopup = false;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addTimeTableClassAllocated"), o);
    // Out, but no reply in time: the school may have stored it.
    if (!r.delivered() && r.outcomeUnknown)
        co_return Json{{"success", false}, {"outcomeUnknown", true}};
    if (!r.delivered())
        co_return std::nullopt;
    if (r.value.is_object())
        co_return r.value;
    // Any other reply (an empty body, a bare list) confirms nothing: only a confirmed add counts
    // as done.
    Json outcome{{"success", r.confirmedOrQueued()}};
    co_return outcome;
}
