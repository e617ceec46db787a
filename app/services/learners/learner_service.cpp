#include "services/learners/learner_service.h"

#include <algorithm>

#include "core/console.h"
#include "core/secret_mask.h"
#include "models/record_fields.h"
#include "services/learners/school_directory.h"
#include "utils/formatters.h"
#include "utils/gateway/reply_text.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"

namespace learner_service_detail {

LearnerNoteUpdate writeOutcome(const GatewayReply &r) {
    LearnerNoteUpdate out{r.confirmedOrQueued(), !r.confirmedOrQueued() && r.outcomeUnknown, r.kind == GatewayReply::Kind::Queued};
    if (r.refused()) {
        out.refusalShown = ReplyText::refusalShown(r);
        out.reason = Formatters::leftWhole(r.refusal.trimmed(), 300);
    }
    return out;
}

// The learner map of a reply: "data" of a confirmed map, or the first item of a list.
std::optional<Json> learnerMap(const Json &reply) {
    if (reply.is_object()) {
        const Json &data = TypeUtil::field(reply, "data");
        if (TypeUtil::isTrue(TypeUtil::field(reply, "success")) && data.is_object())
            return data;
        return std::nullopt;
    }
    if (reply.is_array() && !reply.empty() && reply.front().is_object())
        return reply.front();
    return std::nullopt;
}

// Notes of a reply's data; none when there are no notes. Notes of another shape (a text, one
// map) or a note that cannot be read were not read, which is no learner without notes.
std::optional<QList<LearnerNotesModel>> readNotes(const Json &value, const QString &label) {
    if (value.is_null() || (value.is_object() && value.empty()))
        return QList<LearnerNotesModel>();
    if (!value.is_array()) {
        Console::line(label + QStringLiteral(": the notes are a ") + TypeUtil::typeName(value) + QStringLiteral(", not a list"));
        return std::nullopt;
    }
    try {
        return readList<LearnerNotesModel>(value, label, OnBadItem::Fail);
    } catch (const std::exception &e) {
        Console::line(label + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}
} // namespace learner_service_detail

QCoro::Task<std::optional<Json>> LearnerService::fetchLearnerByUserId(qint64 userId, qint64 schoolId) {
    LearnerLookup found;
    found = co_await lookUpLearnerByUserId(userId, schoolId);
    co_return found.learner;
}

QCoro::Task<LearnerLookup> LearnerService::lookUpLearnerByUserId(qint64 userId, qint64 schoolId) {
    Console::line(QStringLiteral("📝 fetchLearnerByUserId called with userId: ") + QString::number(userId) +
                  QStringLiteral(", schoolId: ") + QString::number(schoolId));
    Json params{{"UID", QString::number(userId)}, {"SID", QString::number(schoolId)}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnerByUserId"),
                                                                 ServiceHelpers::wholeReply());
    if (!r.delivered()) {
        Console::line(QStringLiteral("❌ fetchLearnerByUserId error: ") + r.error);
        co_return LearnerLookup{std::nullopt, true};
    }
    Console::line(TypeUtil::textForm(SecretMask::maskForLog(r.value)) + QStringLiteral(" (") + TypeUtil::typeName(r.value) + QLatin1Char(')'));
    if (r.refused()) {
        Console::line(QStringLiteral("⚠️ fetchLearnerByUserId: API returned success=false: ") + r.refusal);
        co_return LearnerLookup{};
    }
    co_return LearnerLookup{learner_service_detail::learnerMap(r.value), false};
}

QCoro::Task<std::optional<QList<LearnerClassModel>>> LearnerService::loadLearnerClasses(QString learnerId, QString schoolId) {
    Json params{{"lid", learnerId}, {"sid", schoolId}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnerClasses"),
                                                                 ServiceHelpers::wholeReply());
    if (!r.accepted())
        co_return std::nullopt;
    Json classes;
    if (r.value.is_object()) {
        if (!TypeUtil::isTrue(TypeUtil::field(r.value, "success")))
            co_return std::nullopt;
        classes = TypeUtil::field(r.value, "classes");
    } else {
        classes = r.value;
    }
    // Classes of another shape (a text, a number, one map) are a reply that cannot be read, not "no
    // classes"; so is a list with items but no class among them (numbers, texts, classes without
    // their class_id), which each skipped would leave "no classes". A class without its class_id is
    // skipped as unreadable: read, it is an "Unknown Class" of id 0, which a learner would be taken
    // out of or sent to the chat of.
    auto list = ServiceHelpers::tryReadSkipping<LearnerClassModel>(classes, QStringLiteral("getLearnerClasses"), "class_id");
    if (list) // a class listed twice is one class (and one chat room)
        ServiceHelpers::dropRepeated(*list, [](const LearnerClassModel &c) { return c.classId; });
    co_return list;
}

QCoro::Task<QList<LearnerClassModel>> LearnerService::fetchLearnerClasses(QString learnerId, QString schoolId) {
    const auto classes = co_await loadLearnerClasses(std::move(learnerId), std::move(schoolId));
    co_return classes.value_or(QList<LearnerClassModel>());
}

QCoro::Task<std::optional<LearnersModal>> LearnerService::fetchLearnerFullDetails(QString learnerId) {
    Json params{{"LID", learnerId}, {"SID", SchoolDirectory::selectedSid()}};
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnerFullDetails_v2"),
                                                                 ServiceHelpers::wholeReply());
    if (!r.accepted())
        co_return std::nullopt;
    const std::optional<Json> map = learner_service_detail::learnerMap(r.value);
    if (!map)
        co_return std::nullopt;
    try {
        co_return LearnersModal::fromJson(*map);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("getLearnerFullDetails_v2: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<LearnerUpdateResult> LearnerService::updateLearnerFull(Json params) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("updateLearnerFull_v2"),
                                                                 ServiceHelpers::wholeReply());
    LearnerUpdateResult out;
    if (!r.delivered()) {
        out.desc = r.error;
        co_return out;
    }
    if (r.refused()) {
        out.desc = r.refusal.isEmpty() ? QStringLiteral("Update failed") : r.refusal;
        co_return out;
    }
    // An empty body (or a bare null) answers nothing about the change.
    if (r.value.is_null() && r.kind != GatewayReply::Kind::Queued) {
        out.desc = QStringLiteral("No response from server");
        co_return out;
    }
    if (r.value.is_boolean()) {
        out.success = r.value.get<bool>();
        out.desc = out.success ? QStringLiteral("Updated Successfully") : QStringLiteral("Update failed");
        co_return out;
    }
    if (!r.value.is_object()) {
        out.success = r.confirmedOrQueued();
        out.desc = out.success ? QStringLiteral("Updated Successfully") : QStringLiteral("Update failed");
        co_return out;
    }
    out.success = TypeUtil::isTrue(TypeUtil::field(r.value, "success"));
    const Json &desc = TypeUtil::field(r.value, "desc");
    out.desc = !desc.is_null() ? TypeUtil::textForm(desc)
                               : (out.success ? QStringLiteral("Updated Successfully") : QStringLiteral("Update failed"));
    co_return out;
}

QCoro::Task<bool> LearnerService::updateLearner(Json params) {
    const LearnerNoteUpdate sent = co_await sendUpdateLearner(std::move(params));
    co_return sent.ok;
}

QCoro::Task<LearnerNoteUpdate> LearnerService::sendUpdateLearner(Json params) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("updateLearner"),
                                                                 ServiceHelpers::wholeReply());
    co_return learner_service_detail::writeOutcome(r);
}

QCoro::Task<bool> LearnerService::updateLearnerMedical(LearnerMedicalAid aid) {
    const LearnerNoteUpdate sent = co_await sendLearnerMedical(std::move(aid));
    co_return sent.ok;
}

QCoro::Task<LearnerNoteUpdate> LearnerService::sendLearnerMedical(LearnerMedicalAid a) {
    auto text = [](const QString &s) { return s.isNull() ? QStringLiteral("") : s; };
    Json params{{"path", "updateLearnerMedical"},
                {"medical_aid_name", text(a.name)},
                {"medical_aid_number", text(a.number)},
                {"medical_aid_schema", text(a.schema)},
                {"medical_aid_card_front", text(a.cardFront)},
                {"medical_aid_card_back", text(a.cardBack)},
                {"medical_aid_contact_number", text(a.contactNumber)},
                {"medical_aid_contact_name", text(a.contactName)}};
    if (a.houseDoctorNumber)
        params["house_doctor_number"] = text(*a.houseDoctorNumber);
    params["LID"] = text(a.learnerId);
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("updateLearnerMedical"));
    co_return learner_service_detail::writeOutcome(r);
}

QCoro::Task<std::optional<QList<LearnerNotesModel>>> LearnerService::fetchLearnerNotesModel(QString learnerId, QString classId,
                                                                                           QString teacherId,
                                                                                           std::optional<QString> classType) {
    Json params{{"pageSize", 200}, {"sortBy", "dueDate"}, {"sortOrder", "DESC"}};
    if (!learnerId.isEmpty())
        params["LID"] = learnerId;
    if (!classId.isEmpty())
        params["KID"] = classId;
    if (!teacherId.isEmpty())
        params["TID"] = teacherId;
    if (classType)
        params["classType"] = *classType;
    Console::line(QStringLiteral("Requesting Learner Notes with parameters: ") + TypeUtil::textForm(params));
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnerNotesV3"));
    // A map with neither "success" nor the notes ({"error": ...}) is no word that there are none.
    if (!r.accepted() || r.valueMissing)
        co_return std::nullopt;
    Console::line(QStringLiteral("Received Learner Notes JSON: ") + TypeUtil::textForm(SecretMask::maskForLog(r.value)));
    std::optional<QList<LearnerNotesModel>> notes = learner_service_detail::readNotes(r.value, QStringLiteral("getLearnerNotesV3"));
    if (!notes)
        co_return notes;
    if (notes->isEmpty()) {
        Console::line(QStringLiteral("Warning: Received empty notes list from server"));
        co_return notes;
    }
    std::stable_sort(notes->begin(), notes->end(),
                     [](const LearnerNotesModel &a, const LearnerNotesModel &b) { return a.dueDate > b.dueDate; });
    Console::line(QStringLiteral("Successfully processed ") + QString::number(notes->size()) + QStringLiteral(" notes"));
    co_return notes;
}

QCoro::Task<bool> LearnerService::updateLearnerNotesModel(Json params) {
    const LearnerNoteUpdate sent = co_await sendLearnerNotesUpdate(std::move(params));
    co_return sent.ok;
}

QCoro::Task<LearnerNoteUpdate> LearnerService::sendLearnerNotesUpdate(Json params) {
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("updateLearnerNotesV3"));
    co_return learner_service_detail::writeOutcome(r);
}

QCoro::Task<std::optional<QList<LearnerNotesModel>>> LearnerService::fetchParentLearnerNotes(QString dateFrom, QString dateTo,
                                                                                            QString learnerId) {
    Json params = Json::object();
    if (!learnerId.isEmpty() && learnerId != QLatin1String("0")) {
        params["LID"] = learnerId;
        Console::line(QStringLiteral("📝 Fetching notes for specific learner: ") + learnerId);
    } else {
        Console::line(QStringLiteral("📝 Fetching notes for all learners belonging to parent"));
    }
    if (!dateFrom.isEmpty())
        params["date_from"] = dateFrom;
    if (!dateTo.isEmpty())
        params["date_to"] = dateTo;
    Console::line(QStringLiteral("📝 Date range: ") + dateFrom + QStringLiteral(" to ") + dateTo);
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getParentLearnerNotesV3"));
    if (!r.accepted())
        co_return std::nullopt;
    Console::line(QStringLiteral("📝 Received Parent Learner Notes JSON: ") + TypeUtil::textForm(SecretMask::maskForLog(r.value)));
    std::optional<QList<LearnerNotesModel>> notes =
        learner_service_detail::readNotes(r.value, QStringLiteral("getParentLearnerNotesV3"));
    if (!notes)
        co_return notes;
    if (notes->isEmpty())
        Console::line(QStringLiteral("⚠️ No notes found for parent's learners"));
    else
        Console::line(QStringLiteral("✅ Successfully processed ") + QString::number(notes->size()) +
                      QStringLiteral(" notes for parent's learners"));
    co_return notes;
}

QCoro::Task<std::optional<QList<LearnerMeritsModel>>> LearnerService::fetchLearnerMerits(QString learnerId,
                                                                                       std::optional<QString> classType) {
    Json params{{"LID", learnerId}, {"pageSize", 200}};
    if (classType)
        params["classType"] = *classType;
    CallOptions o;
    o.kind = ValueKind::MapList;
    const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnerMerits"), o);
    if (!r.accepted())
        co_return std::nullopt;
    // A merit it cannot read, or one without its points (a number, a text, a map without
    // "Punte", which would count as a merit of 0): the merits were not read, which is not a
    // learner without merits.
    co_return ServiceHelpers::tryReadRecords<LearnerMeritsModel>(r.value, QStringLiteral("getLearnerMerits"), "Punte");
}
