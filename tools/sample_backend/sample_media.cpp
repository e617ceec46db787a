/*
 * Answers the sample backend's media, face and tag requests. answer() is the one entry: it tries
 * three kinds of path first, then the action, and returns no reply when neither is known. Face
 * records and tags sit in two JSON arrays that it searches and changes, so they last as long as
 * the object. Who is asking, which roles they hold and who may see a photo are asked of functions
 * handed in through the setters, so those have to be set before the requests that need them.
 */
#include "sample_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_media_detail {
using SampleSupport::now;
// Adds the success mark to the caller's fields, so the body has to be an object, empty when there
// is nothing to return.
StandInReply ok(Json body) {
    body["success"] = true;
    return StandInReply::json(body);
}
StandInReply refused(const QString &desc) { return StandInReply::json(Json{{"success", false}, {"desc", desc}}); }
} // namespace sample_media_detail

SampleMedia::SampleMedia() {
    const struct {
        const char *uid, *name, *surname, *klass;
        int lid;
    } seeded[] = {{"04A512FF", "Thandi", "Mokoena", "7A", 1001}, {"04B7C3D2", "Pieter", "van Wyk", "7A", 1002},
                  {"04C1D2E3", "Ayesha", "Patel", "8B", 1003}};
    // The ids come from the counter that nfc_linkTag goes on using: these tags take 1 to 3, so the
    // first one linked in a run becomes 4.
    for (const auto &t : seeded)
        m_tags.push_back(Json{{"id", m_nextTagId++},      {"SID", "501"},          {"LID", t.lid},
                              {"tag_uid", t.uid},         {"tag_type", "wristband"}, {"status", "active"},
                              {"learner_name", t.name},   {"learner_surname", t.surname},
                              {"learner_class", t.klass}, {"tag_purpose", "hostel"}});
}

// The video service's oEmbed look-up for a few sample videos (any other id is "not found").
std::optional<StandInReply> SampleMedia::oembed(const StandInRequest &r) const {
    // The id is the 11 characters after v=, wherever that stands in the query:
    // watch?t=5&v=Photosynth1 gives Photosynth1. Without a match it is empty, equals none of the
    // ids below and ends as not found.
    static const QRegularExpression idOf(QStringLiteral("[?&]v=([A-Za-z0-9_-]{11})"));
    const QString id = idOf.match(r.field(QStringLiteral("url"))).captured(1);
    const struct {
        const char *id, *title, *author, *picture;
    } videos[] = {{"Frac7ions01", "Fractions for beginners: a Grade 7 maths lesson", "Sample School Learning", "fractions.png"},
                  {"Photosynth1", "How photosynthesis works - science for kids", "Science Classroom", "photosynthesis.png"},
                  {"Pranks00001", "Top 10 scary pranks", "Fun Clips TV", "pranks.png"}};
    for (const auto &v : videos)
        if (id == QLatin1String(v.id))
            return StandInReply::json(Json{{"title", v.title},
                                           {"author_name", v.author},
                                           {"type", "video"},
                                           {"thumbnail_url", QStringLiteral("http://%1/media/0/YouTube/%2")
                                                                 .arg(r.loopbackHost(), QString::fromLatin1(v.picture))}});
    return SampleSupport::notFound("Not Found");
}

// A learner's photo for face enrolment: a made-up portrait; admission numbers ending in 9
// have no photo (404), so the page shows a failed enrolment too. Seen by those who may see the
// learner's photo, in the session the address's query carries.
std::optional<StandInReply> SampleMedia::learnerPhoto(const StandInRequest &r) const {
    const QString number = QFileInfo(r.path).completeBaseName();
    // "/api_web/assets/images/channels/<school>/Fotos/<number>.jpg"
    const QString sid = r.path.section(QLatin1Char('/'), 5, 5);
    // Split at the slashes, the path's empty part before the first is 0, so the school is part 5
    // and Fotos has to be part 6; answer() only looks for it somewhere in the path.
    if (!m_portraitCheck || r.path.section(QLatin1Char('/'), 6, 6) != QLatin1String("Fotos"))
        return SampleSupport::notFound("Not Found");
    if (std::optional<StandInReply> refusal = m_portraitCheck(r, sid, number))
        return refusal;
    // Asked only after the check above has let the user through. An uploaded photo also wins over
    // the rule below: once one is kept for 1009, it is served instead of the 404.
    if (const std::optional<QByteArray> kept = m_keptPhoto ? m_keptPhoto(sid, number) : std::nullopt)
        return SampleSupport::picture(*kept);
    if (number.isEmpty() || number.endsWith(QLatin1Char('9')))
        return SampleSupport::notFound("Not Found");
    StandInReply photo;
    photo.body = SampleSupport::portraitPng(int(qHash(number) % 997));
    photo.contentType = "image/png";
    return photo;
}

// The sixteen default user pictures ("/api_web/assets/images/default/users/<1 to 16>.PNG"), shown
// for people without a photo of their own: a silhouette on a colour of its own.
std::optional<StandInReply> SampleMedia::defaultUserPicture(const StandInRequest &r) const {
    bool ok = false;
    const int n = QFileInfo(r.path).completeBaseName().toInt(&ok);
    // The name is built from the parsed number, not the address's text, so 03.PNG and 3.PNG both
    // lead to 3.png. Nothing is opened yet: the test below gets to open() only for 1 to 16.
    QFile file(QDir(QStringLiteral(SAMPLE_BACKEND_FIXTURES "/users/default")).filePath(QString::number(n) + QStringLiteral(".png")));
    if (!ok || n < 1 || n > 16 || !file.open(QIODevice::ReadOnly))
        return SampleSupport::notFound("Not Found");
    StandInReply picture;
    picture.body = file.readAll();
    picture.contentType = "image/png";
    return picture;
}

std::optional<StandInReply> SampleMedia::answer(const StandInRequest &r) {
    using sample_media_detail::ok;
    using sample_media_detail::refused;
    if (r.path == QLatin1String("/oembed"))
        return oembed(r);
    if (r.path.startsWith(QLatin1String("/api_web/assets/images/default/users/")))
        return defaultUserPicture(r);
    if (r.path.startsWith(QLatin1String("/api_web/assets/images/channels/")) && r.path.contains(QLatin1String("/Fotos/")))
        return learnerPhoto(r);
    const QString sid = r.field(QStringLiteral("SID"));
    // One gate for both face actions: the branches below don't check the session or role again, so
    // a further face action would have to be named here too.
    if (r.action == QLatin1String("face_syncEmbedding") || r.action == QLatin1String("face_getEmbeddings")) {
        // Faces are enrolled and read by the school's administrators and teachers, in a session.
        const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (user.isEmpty())
            return refused(QStringLiteral("Please sign in again"));
        if (!SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1", "2"}))
            return refused(QStringLiteral("Only the school's administrators and teachers can use face data"));
    }
    if (r.action == QLatin1String("face_syncEmbedding")) {
        const std::optional<Json> embeddings = tryParseJson(r.field(QStringLiteral("embeddings")).toUtf8());
        if (!embeddings || !embeddings->is_array())
            return refused(QStringLiteral("The embeddings are not a list"));
        // School, person type and person id together mark a person. The id is kept as a number, so
        // 0012 and 12 are the same one, and text that is no number becomes 0.
        Json record{{"SID", sid},
                    {"person_type", r.field(QStringLiteral("person_type"))},
                    {"person_id", r.field(QStringLiteral("person_id")).toLongLong()},
                    {"embeddings", *embeddings},
                    {"source", r.field(QStringLiteral("source"))},
                    {"enrolled_at", sample_media_detail::now()}};
        for (Json &f : m_faces)
            if (f["SID"] == record["SID"] && f["person_id"] == record["person_id"] && f["person_type"] == record["person_type"]) {
                // Enrolling again replaces the whole record, so a person has at most one, and its
                // new enrolled_at brings it up again for readers with an older since.
                f = record;
                return ok(Json::object());
            }
        m_faces.push_back(record);
        return ok(Json::object());
    }
    if (r.action == QLatin1String("face_getEmbeddings")) {
        const QString since = r.field(QStringLiteral("since"));
        Json data = Json::array();
        // Times are compared as text, so now() has to write them in a form that sorts by time. A
        // record stamped exactly at since is left out.
        for (const Json &f : m_faces)
            if (jsonString(f["SID"]) == sid && (since.isEmpty() || jsonString(f["enrolled_at"]) > since))
                data.push_back(f);
        return ok(Json{{"data", data}, {"server_time", sample_media_detail::now()}});
    }
    if (r.action == QLatin1String("nfc_scanTag")) {
        // A tag is read by the school's administrators and teachers, who link them, in a session.
        const QString reader = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (reader.isEmpty())
            return refused(QStringLiteral("Please sign in again"));
        if (!SampleSupport::holdsAnyRole(m_roleHeld, reader, sid, {"1", "2"}))
            return refused(QStringLiteral("Only the school's administrators and teachers can read its tags"));
        for (const Json &t : m_tags)
            if (jsonString(t["SID"]) == sid && jsonString(t["tag_uid"]) == r.field(QStringLiteral("tag_uid")))
                return ok(Json{{"data", t}});
        return refused(QStringLiteral("Tag not registered"));
    }
    if (r.action == QLatin1String("nfc_linkTag")) {
        const QString linker = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (linker.isEmpty())
            return refused(QStringLiteral("Please sign in again"));
        // The school's administrators and teachers put stickers on its things.
        if (!SampleSupport::holdsAnyRole(m_roleHeld, linker, sid, {"1", "2"}))
            return refused(QStringLiteral("Only the school's administrators and teachers can link tags"));
        const QString uid = r.field(QStringLiteral("tag_uid"));
        // Looked for within the school only, so one uid can be linked once at each school. The
        // scan returns the first match and relies on there being no second.
        for (const Json &t : m_tags)
            if (jsonString(t["SID"]) == sid && jsonString(t["tag_uid"]) == uid)
                return refused(QStringLiteral("Tag already linked"));
        Json tag{{"id", m_nextTagId++},
                 {"SID", sid},
                 {"tag_uid", uid},
                 {"tag_type", r.field(QStringLiteral("tag_type"))},
                 {"label", r.field(QStringLiteral("label"))},
                 {"status", "active"},
                 {"item_id", r.field(QStringLiteral("item_id"))},
                 {"linked_by", linker},
                 {"linked_at", sample_media_detail::now()}};
        m_tags.push_back(tag);
        return ok(Json{{"data", tag}});
    }
    return std::nullopt;
}
