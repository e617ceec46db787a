/*
 * Gives services the selected school, media addresses and people lookups through functions that
 * other code installs, so nothing here depends on controllers. The setters fill one shared Hooks
 * record, and each lookup tests its hook first and falls back when it is empty.
 */
#include "services/school_directory.h"

#include "core/settings.h"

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

QString defaultMediaBase() {
    QString host = Settings::get(QStringLiteral("primary_host"), QStringLiteral("https://api.quorvale.app"));
    if (!host.contains(QStringLiteral("://")))
        host.prepend(QStringLiteral("https://"));
    // Trailing slashes go first, so a host ending in "//" still gets a single slash before
    // "media".
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QStringLiteral("/media");
}
} // namespace school_directory_detail

namespace SchoolDirectory {
using namespace school_directory_detail;

QString selectedSid() {
    if (!hooks().sid)
        return QString();
    const QString sid = hooks().sid();
    // A null text from the provider becomes an empty, non-null one; only a missing provider gives
    // null.
    return sid.isNull() ? QStringLiteral("") : sid;
}

bool isSchoolSelected(const QString &sid) {
    // An unset id can also arrive as the text "0" or "null".
    return !sid.isEmpty() && sid != QLatin1String("0") && sid != QLatin1String("null");
}

QString mediaBase() { return hooks().media ? hooks().media() : defaultMediaBase(); }

QString learnerImageUrl(const LearnersModal &learner) {
    if (learner.foto.isEmpty())
        return QString();
    if (learner.foto.startsWith(QLatin1String("http")))
        return learner.foto;
    // A foto "a.jpg" in school 12 gives the media base plus "/12/Learners/a.jpg".
    return mediaBase() + QLatin1Char('/') + selectedSid() + QStringLiteral("/Learners/") + learner.foto;
}

QCoro::Task<QList<LearnersModal>> fetchLearnersForAutocomplete(QString query) {
    if (!isSchoolSelected(selectedSid()) || !hooks().learners)
        co_return QList<LearnersModal>();
    co_return co_await hooks().learners(query);
}

QCoro::Task<std::optional<QList<TeachersModel>>> fetchTeachersChannels(QString sid, int pageSize, int pageIndex, QString search) {
    // None means nobody could be asked, unlike an empty list of teachers.
    if (!hooks().teachers)
        co_return std::nullopt;
    co_return co_await hooks().teachers(sid, pageSize, pageIndex, search);
}

void setSelectedSidProvider(std::function<QString()> provider) { hooks().sid = std::move(provider); }
void setMediaBaseProvider(std::function<QString()> provider) { hooks().media = std::move(provider); }
void setLearnerSearch(LearnerSearch search) { hooks().learners = std::move(search); }
void setTeacherFetch(TeacherFetch fetch) { hooks().teachers = std::move(fetch); }
void resetForTests() { hooks() = Hooks(); }
} // namespace SchoolDirectory
