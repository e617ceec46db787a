/*
 * Carries out the marks reads and writes against the backend, one coroutine per action, through
 * HttpService::send. A read gives nullopt unless the reply is confirmed, and rows become models
 * through readRows. A write turns its reply into a WriteOutcome with outcome or createOutcome,
 * then passes that and the same reply to toldOnce or written, which add refusalShown. The class
 * keeps no state of its own. Callers must keep nullopt (not known) apart from an empty list (known
 * to have no rows).
 */
#include "services/marks/marks_service.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "core/console.h"
#include "core/secret_mask.h"
#include "utils/gateway/reply_text.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace marks_service_detail {
// Options for a call whose whole reply map is wanted. The two methods that save marks pass false,
// so the loading indicator stays away while marks are sent.
CallOptions wholeReply(bool busy = true) {
    CallOptions o = ServiceHelpers::wholeReply(ValueKind::Map);
    o.showLoadingIndicator = busy;
    return o;
}
CallOptions list() {
    CallOptions o;
    o.kind = ValueKind::MapList;
    return o;
}
} // namespace marks_service_detail

// All or nothing: the result is either every non-null row as a model or nullopt. An array without
// rows, or a value that isNoItems accepts, gives an empty list instead, so test the optional
// before using it.
template <class T>
std::optional<QList<T>> MarksService::readRows(const Json &value, const QString &label) {
    QList<T> out;
    // A map, a text or a truth value where the rows belong is no list: not read, which is not
    // "no rows" (the page would offer an empty grid over the real ones).
    if (!value.is_array() && !ServiceHelpers::isNoItems(value)) {
        ServiceHelpers::logListHandlerError(label, QStringLiteral("the reply is a ") + TypeUtil::typeName(value) + QStringLiteral(", not a list"));
        return std::nullopt;
    }
    // A list of maps (every good reply) is read where it lies; anything else takes the shared
    // list rules first (which copy it).
    const bool maps = value.is_array() && std::all_of(value.begin(), value.end(), [](const Json &item) {
        // Nulls may stay in the direct path because the loop below skips them. A single text or
        // number among the rows sends the whole value through toMapList.
        return item.is_object() || item.is_null();
    });
    const Json converted = maps ? Json() : TypeUtil::toMapList(value, label);
    // rows only refers to value or converted, so converted must outlive the loop. Both arms are
    // const Json lvalues, which lets the reference bind without copying a large reply.
    const Json &rows = maps ? value : converted;
    out.reserve(qsizetype(rows.size()));
    // Counts the rows read so far, from 0 and without nulls. For [null, A, B] with B unreadable,
    // the null is skipped, A raises the count to 1 and the console names row 1 for B.
    int row = 0;
    for (const Json &m : rows) {
        if (m.is_null())
            continue;
        // fromJson reports an unreadable row by throwing. The handler takes anything derived from
        // std::exception, which includes the JSON library's own errors.
        try {
            out.append(T::fromJson(m));
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("ServiceHelpers.listHandler error in ") + label + QStringLiteral(": row ") +
                          QString::number(row) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
            // The list is not known: read as none, the rows the reply does hold would look absent.
            return std::nullopt;
        }
        ++row;
    }
    return out;
}

// The template body is in this file, so other files can link only against the row types listed
// here. A new row type needs its own line, or the linker will not find it.
template std::optional<QList<SubjectCriterionModel>> MarksService::readRows<SubjectCriterionModel>(const Json &, const QString &);
template std::optional<QList<LearnerCriterionData>> MarksService::readRows<LearnerCriterionData>(const Json &, const QString &);
template std::optional<QList<LearnerMarksAssignment>> MarksService::readRows<LearnerMarksAssignment>(const Json &, const QString &);
template std::optional<QList<SubjectModal>> MarksService::readRows<SubjectModal>(const Json &, const QString &);

// Sorts a reply into accepted, in doubt or turned down, in that order. An accepted write returns
// before a message is looked for.
WriteOutcome MarksService::outcome(const GatewayReply &reply, const QString &noReply) {
    WriteOutcome out;
    // ok also covers a write that was stored offline, so a caller that must tell stored from sent
    // has to look at queued as well.
    out.ok = reply.confirmedOrQueued();
    out.queued = reply.kind == GatewayReply::Kind::Queued;
    if (out.ok)
        return out;
    // A delivered reply is an answer, even when it is a refusal, so the doubt flag counts only
    // when nothing was delivered.
    out.outcomeUnknown = !reply.delivered() && reply.outcomeUnknown;
    // With an empty noReply the flag stays set, but the code goes on to look for the backend's
    // words.
    if (out.outcomeUnknown && !noReply.isEmpty()) {
        out.message = noReply;
        return out;
    }
    // The backend's "error", else its other words; never the gateway's own failure text.
    const Json &error = TypeUtil::field(reply.refused() ? reply.refusedReply : ReplyText::backendValue(reply), "error");
    // "error" wins over the other texts: for {"error": "Locked", "desc": "Term closed"} the
    // message comes from "Locked". An "error" that is an empty text still counts as present, so
    // backendText is asked only when the field is null.
    out.message = error.is_null() ? ReplyText::backendText(reply) : TypeUtil::textForm(error);
    return out;
}

WriteOutcome MarksService::createOutcome(const GatewayReply &reply, const QString &job) {
    return outcome(reply, GatewayReply::stillRunningText(job));
}

namespace marks_service_detail {
// What a write that went out and got no reply in time may have done, and what to check first.
QString noReply(const char *done, const char *check) {
    // Both parts must fit the sentence around them. "the marks may have been saved" and "them
    // before saving them" give: "No reply came in time: the marks may have been saved. Please
    // check them before saving them again."
    return QStringLiteral("No reply came in time: ") + QString::fromLatin1(done) + QStringLiteral(". Please check ") +
           QString::fromLatin1(check) + QStringLiteral(" again.");
}
// Built on first use and then shared. The saves and marksNoReplyText take their text from here, so
// a screen's wording and an outcome's message stay the same.
const QString &marksNoReply() {
    static const QString text = noReply("the marks may have been saved", "them before saving them");
    return text;
}
} // namespace marks_service_detail

QString MarksService::marksNoReplyText() { return marks_service_detail::marksNoReply(); }

QCoro::Task<std::optional<QList<SubjectCriterionModel>>> MarksService::fetchSubjectCriteria(QString grade, QString subjectId,
                                                                                           QString termNumber, QString year) {
    // termNumber is the bare number: "2" goes out as "Term2", while "Term2" would go out as
    // "TermTerm2".
    const QString term = QStringLiteral("Term") + termNumber;
    Json params{{"Grade", grade}, {"SubjectID", subjectId}, {"Term", term}, {"DataYear", year}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getSubjectCriteriaV2"),
                                                                 marks_service_detail::list());
    // A refusal must not look like a subject without criteria, so only a confirmed reply goes on
    // to be read as rows.
    if (!r.confirmed())
        co_return std::nullopt;
    auto rows = readRows<SubjectCriterionModel>(r.value, QStringLiteral("getSubjectCriteriaV2"));
    if (rows)
        // A row is its id with its sub-task's (a sub-task's rows may carry their criterion's id).
        ServiceHelpers::dropRepeated(*rows, [](const SubjectCriterionModel &c) {
            // Packs both ids into one key, the criterion in the high 32 bits and the sub-task in
            // the low 32. Id 3 with activity 7 gives 3 * 4294967296 + 7 = 12884901895; a missing
            // activity counts as 0. The cast to quint32 keeps a negative activity id from
            // spreading its sign bits over the criterion's half. A row without an id gets key 0.
            return c.id ? (qint64(*c.id) << 32) | quint32(c.activityId.value_or(0)) : qint64(0);
        });
    co_return rows;
}

QCoro::Task<std::optional<QList<LearnerCriterionData>>> MarksService::fetchMarksFromCreteria(QString subjectId,
                                                                                            QString learnerIds,
                                                                                            QString criterionId) {
    // JSON keys are case-sensitive and their spelling differs between actions: "subjectID" here,
    // "SubjectID" in fetchSubjectCriteria, "SubjectId" in addSubjectCriterion. Do not unify them.
    Json params{{"subjectID", subjectId}, {"LIDs", learnerIds}, {"criteriaID", criterionId}};
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("getMarks"), marks_service_detail::list());
    if (!r.confirmed())
        co_return std::nullopt;
    // Repeated rows are kept here, unlike in fetchSubjectCriteria, so a caller that keys the rows
    // by learner must settle duplicates itself.
    co_return readRows<LearnerCriterionData>(r.value, QStringLiteral("getMarks"));
}

QCoro::Task<std::optional<QList<LearnerMarksAssignment>>> MarksService::fetchMarksFromAssignment(QString activityId,
                                                                                                QString markKeys) {
    Json params{{"activityID", activityId}, {"samsNrs", markKeys}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getMarksAssignments"),
                                                                 marks_service_detail::list());
    if (!r.confirmed())
        co_return std::nullopt;
    co_return readRows<LearnerMarksAssignment>(r.value, QStringLiteral("getMarksAssignments"));
}

// Sends the same request as saveMarks and keeps only its outcome. An offline save can still be
// told from a sent one, since WriteOutcome has its own queued field.
QCoro::Task<MarksWrite> MarksService::addMarks(QString dataString, QString teacherId) {
    MarksSave save = co_await saveMarks(std::move(dataString), std::move(teacherId));
    co_return std::move(save.outcome);
}

QCoro::Task<MarksService::MarksSave> MarksService::saveMarks(QString dataString, QString teacherId) {
    Json params{{"dataString", dataString}, {"TeacherId", teacherId}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addMarks"),
                                                                 marks_service_detail::wholeReply(false));
    MarksSave save;
    // The order matters: outcome picks the message first, and toldOnce then compares that message
    // with the refusal's "desc".
    save.outcome = toldOnce(r, outcome(r, marks_service_detail::marksNoReply()));
    save.queued = r.kind == GatewayReply::Kind::Queued;
    // Copied from the finished outcome and not from the raw reply, whose flag counts only for a
    // write that was not delivered.
    save.outcomeUnknown = save.outcome.outcomeUnknown;
    // "success" in this console line means that a reply was delivered. A refused save is logged
    // here too, with the refused reply as its body, and the body passes through SecretMask before
    // it is written.
    if (r.delivered())
        Console::line(QStringLiteral("addMarks success: ") + dumpJsonText(SecretMask::maskForLog(r.refused() ? r.refusedReply : r.value)));
    else
        Console::line(QStringLiteral("addMarks error: ") + r.error);
    co_return save;
}

// Works as saveMarks does but returns the MarksWrite alone; whether the marks were stored offline
// is in its queued field.
QCoro::Task<MarksWrite> MarksService::addMarksFromAssignment(QString dataString, QString teacherId) {
    Json params{{"dataString", dataString}, {"TeacherId", teacherId}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addMarksAssignment"),
                                                                 marks_service_detail::wholeReply(false));
    MarksWrite o = toldOnce(r, outcome(r, marks_service_detail::marksNoReply()));
    if (r.delivered())
        Console::line(QStringLiteral("addMarksFromAssignment success: ") + dumpJsonText(SecretMask::maskForLog(r.refused() ? r.refusedReply : r.value)));
    else
        Console::line(QStringLiteral("addMarksFromAssignment error: ") + r.error);
    co_return o;
}

// The parameters stand in alphabetical order, not in the order of the request keys. All are
// QString, so two swapped arguments still compile; check the order at each call.
QCoro::Task<MarksWrite> MarksService::addSubjectCriterion(QString criterionScore, QString dataYear, QString description,
                                                            QString grade, QString subjectId, QString term,
                                                            QString weighting) {
    // term goes out exactly as given, whereas fetchSubjectCriteria puts "Term" in front of a
    // number.
    Json params{{"SubjectId", subjectId}, {"Description", description}, {"Weighting", weighting},
                {"CriterionScore", criterionScore}, {"Grade", grade}, {"Term", term}, {"DataYear", dataYear}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addSubjectCriterion"),
                                                                 marks_service_detail::wholeReply());
    // A create uses createOutcome because repeating it after a lost reply could leave two tasks.
    co_return toldOnce(r, createOutcome(r, QStringLiteral("adding the task")));
}

QCoro::Task<MarksWrite> MarksService::updateSubjectCriterion(QString criterionScore, QString description, QString id,
                                                               QString weighting) {
    Json params{{"id", id}, {"Description", description}, {"Weighting", weighting}, {"CriterionScore", criterionScore}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("updateSubjectCriterion"),
                                                                 marks_service_detail::wholeReply());
    co_return toldOnce(r, outcome(r, marks_service_detail::noReply("the task may have been saved", "the task before saving it")));
}

QCoro::Task<MarksWrite> MarksService::deleteSubjectCriterion(QString id) {
    Json params{{"id", id}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("deleteSubjectCriterion"),
                                                                 marks_service_detail::wholeReply());
    co_return toldOnce(r, outcome(r, marks_service_detail::noReply("the task may have been deleted", "the tasks before deleting it")));
}

QCoro::Task<MarksWrite> MarksService::addSubjectCriteriaActivity(QString activity, QString criterionId, QString rawMark,
                                                                   std::optional<QString> weight) {
    Json params{{"CriterionId", criterionId}, {"Activity", activity}, {"RawMark", rawMark}};
    // Leaving the weight out takes nullopt; a weight that is set but empty still goes out as an
    // empty text.
    if (weight)
        params["Weight"] = *weight;
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("addSubjectCriteriaActivity"), marks_service_detail::wholeReply());
    co_return toldOnce(r, createOutcome(r, QStringLiteral("adding the sub-task")));
}

QCoro::Task<MarksWrite> MarksService::updateSubjectCriteriaActivity(QString activity, QString activityId, QString rawMark,
                                                                      std::optional<QString> weight) {
    // The parent criterion is not sent: the activity id alone names the sub-task to change.
    Json params{{"ActivityID", activityId}, {"Activity", activity}, {"RawMark", rawMark}};
    // Without a weight the request does not mention it, and what then happens to a stored weight
    // is up to the backend.
    if (weight)
        params["Weight"] = *weight;
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("updateSubjectCriteriaActivity"), marks_service_detail::wholeReply());
    co_return toldOnce(r, outcome(r, marks_service_detail::noReply("the subtask may have been saved", "the subtask before saving it")));
}

QCoro::Task<MarksWrite> MarksService::deleteSubjectCriteriaActivity(QString activityId) {
    Json params{{"ActivityID", activityId}};
    const GatewayReply r = co_await HttpService::instance().send(
        std::move(params), QStringLiteral("deleteSubjectCriteriaActivity"), marks_service_detail::wholeReply());
    co_return toldOnce(r, outcome(r, marks_service_detail::noReply("the subtask may have been deleted", "the subtasks before deleting it")));
}

QCoro::Task<std::optional<Json>> MarksService::fetchSchoolMarksConfig() {
    // A default Json is null; this makes the empty parameter set a map.
    Json params = Json::object();
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getSchoolMarksConfig"),
                                                                 marks_service_detail::wholeReply());
    // The shape is tested although a map was asked for, so a caller can look up keys without
    // testing it again.
    if (!r.confirmed() || !r.value.is_object())
        co_return std::nullopt;
    // r is const, so its value cannot be moved out; the local copy can be moved into the result.
    Json copy = r.value;
    co_return copy;
}

QCoro::Task<std::optional<ClassSubjects>> MarksService::fetchSubjectsFromKlasWithMeta(QString classId) {
    Json params{{"KlasID", classId}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getSubjectsFromKlas"),
                                                                 marks_service_detail::wholeReply());
    if (!r.confirmed() || !r.value.is_object())
        co_return std::nullopt;
    auto subjects = readRows<SubjectModal>(TypeUtil::field(r.value, "data"), QStringLiteral("getSubjectsFromKlas"));
    // Unreadable subjects discard the grade and autoDetected too, so a ClassSubjects that is
    // returned always has a list that was read in full.
    if (!subjects)
        co_return std::nullopt;
    ClassSubjects out;
    out.subjects = std::move(*subjects);
    const Json &auto_ = TypeUtil::field(r.value, "autoDetected");
    // Only a JSON true counts; 1 or "true" leaves the flag false. The type test must come first
    // because get<bool>() throws on another type.
    out.autoDetected = auto_.is_boolean() && auto_.get<bool>();
    // Only a JSON integer is taken: 10 gives grade 10, while the text "10" and the fraction form
    // 10.0 leave the grade empty.
    const Json &grade = TypeUtil::field(r.value, "grade");
    // A grade past int's range is none, not its low bits (4294967306 is not grade 10).
    if (const std::optional<qint64> g = grade.is_number_integer() ? TypeUtil::parseIntInRange(grade) : std::nullopt;
        g && *g >= std::numeric_limits<int>::min() && *g <= std::numeric_limits<int>::max())
        out.grade = int(*g);
    co_return out;
}

QCoro::Task<std::optional<QList<SubjectModal>>> MarksService::fetchSubjectsPerSchool(QString gradeLabel, bool showAll) {
    Json params{{"Grade", gradeLabel}, {"ShowAll", showAll ? "1" : "0"}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getSubjectsPerSchool"),
                                                                 marks_service_detail::list());
    if (!r.confirmed())
        co_return std::nullopt;
    co_return readRows<SubjectModal>(r.value, QStringLiteral("getSubjectsPerSchool"));
}

// Takes the gateway's word alone: refusalShown can be true even when the message is an "error"
// that differs from the shown "desc". toldOnce also compares the two texts.
MarksWrite MarksService::written(const GatewayReply &reply, const WriteOutcome &outcome) {
    MarksWrite out;
    // Assigning through the base reference fills just the WriteOutcome part; refusalShown is set
    // separately.
    static_cast<WriteOutcome &>(out) = outcome;
    out.refusalShown = ReplyText::refusalShown(reply);
    return out;
}

MarksWrite MarksService::toldOnce(const GatewayReply &reply, const WriteOutcome &outcome) {
    MarksWrite out;
    static_cast<WriteOutcome &>(out) = outcome;
    // For {"desc": "Term closed"} the message is that same text and refusalShown is true. With
    // "error": "Locked" added, the message is "Locked", the texts differ and the page still says
    // it. Blanks around the texts do not matter, but letter case does. An empty message never
    // counts as shown, even beside an empty "desc".
    out.refusalShown = ReplyText::refusalShown(reply) && !outcome.message.isEmpty() &&
                       outcome.message.trimmed() == TypeUtil::textForm(TypeUtil::field(reply.refusedReply, "desc")).trimmed();
    return out;
}

QCoro::Task<MarksWrite> MarksService::addCustomSubject(QString gradeNumber, QString name, QString createdBy) {
    Json params{{"Name", name}, {"Grade", gradeNumber}, {"CreatedBy", createdBy}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("addCustomSubject"),
                                                                 marks_service_detail::wholeReply());
    // The custom subject writes and addSubjectToVak use written, so their refusalShown does not
    // depend on the message.
    co_return written(r, createOutcome(r, QStringLiteral("adding the subject")));
}

QCoro::Task<MarksWrite> MarksService::deleteCustomSubject(QString subjectId) {
    Json params{{"SubjectId", subjectId}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("deleteCustomSubject"),
                                                                 marks_service_detail::wholeReply());
    co_return written(r, outcome(r, marks_service_detail::noReply("the subject may have been deleted", "the subjects before deleting it")));
}

QCoro::Task<MarksWrite> MarksService::addSubjectToVak(qint64 classId, QString subjectIds) {
    Json params{{"VakID", classId}, {"SubjectIDs", subjectIds}};
    // Sent with default options, where the other writes ask for the whole reply map.
    const GatewayReply r =
        co_await HttpService::instance().send(std::move(params), QStringLiteral("addSubjectToVak"), CallOptions{});
    co_return written(r, outcome(r, marks_service_detail::noReply("the class's subjects may have been saved", "them before saving them")));
}
