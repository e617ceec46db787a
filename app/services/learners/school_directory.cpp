#include "services/learners/school_directory.h"

#include "models/record_fields.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/urls.h"

namespace school_directory_detail {
struct Hooks {
    std::function<QString()> sid;
    std::function<QString()> media;
    SchoolDirectory::LearnerSearch learners;
    SchoolDirectory::TeacherFetch teachers;
};
Hooks &hooks() {
    static Hooks h;
    return h;
}

QString defaultSid() {
    const auto &hook = HttpService::instance().hooks().schoolId;
    return hook ? hook() : QString();
}
} // namespace school_directory_detail

namespace SchoolDirectory {
using school_directory_detail::hooks;
using school_directory_detail::Hooks;
using school_directory_detail::defaultSid;

QString selectedSid() {
    const QString sid = hooks().sid ? hooks().sid() : defaultSid();
    return sid.isNull() ? QStringLiteral("") : sid;
}

bool isSchoolSelected(const QString &sid) {
    return !sid.isEmpty() && sid != QLatin1String("0") && sid != QLatin1String("null");
}

QString mediaBase() { return hooks().media ? hooks().media() : URLS::keyMedia(); }

QString learnerImageUrl(const LearnersModal &learner) {
    if (learner.foto.isEmpty())
        return QString();
    if (URLS::isWebAddress(learner.foto))
        return learner.foto;
    // A bare file name: one segment of the address, so a "#", "?" or blank in it stays part of the name.
    return mediaBase() + QLatin1Char('/') + selectedSid() + QStringLiteral("/Learners/") + URLS::encodeSegment(learner.foto);
}

QCoro::Task<std::optional<QList<LearnersModal>>> fetchLearnersForAutocomplete(QString query) {
    const QString sid = selectedSid();
    if (!isSchoolSelected(sid))
        co_return QList<LearnersModal>();
    // Copies: the shell (or a test) may replace a hook while its request runs.
    if (const LearnerSearch search = hooks().learners)
        co_return co_await search(query);
    co_return co_await requestLearners(sid, 100, query);
}

QCoro::Task<std::optional<QList<TeachersModel>>> fetchTeachersChannels(QString sid, int pageSize, int pageIndex, QString search) {
    if (const TeacherFetch fetch = hooks().teachers)
        co_return co_await fetch(sid, pageSize, pageIndex, search);
    co_return co_await requestTeachers(sid, pageSize, pageIndex, search);
}

QCoro::Task<std::optional<QList<TeachersModel>>> requestTeachers(QString sid, int pageSize, int pageIndex, QString search) {
    Json params{{"SID", sid}, {"pageSize", pageSize}, {"pageIndex", pageIndex}, {"search", search}};
    CallOptions o;
    o.kind = ValueKind::MapList;
    const QString action = QStringLiteral("getTeachersChannel");
    const GatewayReply reply = co_await HttpService::instance().send(std::move(params), action, o);
    if (!reply.delivered())
        co_return std::nullopt;
    // A teacher it cannot read, or an item that is no teacher with an ID (numbers, blank maps): the
    // page was not read, which is no page without teachers.
    co_return ServiceHelpers::tryReadRecords<TeachersModel>(reply.value, action, "ID");
}

QCoro::Task<std::optional<QList<LearnersModal>>> requestLearners(QString sid, int pageSize, QString search) {
    Json params{{"SID", sid}, {"pageSize", pageSize}, {"pageIndex", 0}, {"search", search}};
    CallOptions o;
    o.kind = ValueKind::Any;
    const GatewayReply reply = co_await HttpService::instance().send(std::move(params), QStringLiteral("getLearnersChannel"), o);
    if (!reply.delivered())
        co_return std::nullopt;
    // A refusal (or a text body standing in for one) is no learner.
    if (!reply.accepted())
        co_return QList<LearnersModal>();
    co_return readLearners(reply.value);
}

std::optional<QList<LearnersModal>> readLearners(const Json &value) {
    const QString label = QStringLiteral("getLearnersChannel");
    if (value.is_object())
        return ServiceHelpers::tryReadSkipping<LearnersModal>(Json::array({value}), label);
    return ServiceHelpers::tryReadSkipping<LearnersModal>(value, label);
}

void setSelectedSidProvider(std::function<QString()> provider) { hooks().sid = std::move(provider); }
void setMediaBaseProvider(std::function<QString()> provider) { hooks().media = std::move(provider); }
void setLearnerSearch(LearnerSearch search) { hooks().learners = std::move(search); }
void setTeacherFetch(TeacherFetch fetch) { hooks().teachers = std::move(fetch); }
void resetForTests() { hooks() = Hooks(); }
} // namespace SchoolDirectory
