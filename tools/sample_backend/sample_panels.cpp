/*
 * Answers the panels' actions from one seeded JSON object and a few lists that grow during the
 * run. A request is matched on its action name, block after block, and who is asking is settled
 * before any record is handed out or kept. Questions of session, role, family and admission number
 * go to callbacks that the owner sets beforehand; without the read check or the family lookup, the
 * actions that lean on them are refused. An action no block knows gives an empty optional, which
 * leaves the request to the caller.
 */
#include "sample_panels.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <QDir>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_panels_detail {
using SampleSupport::ok;
using SampleSupport::okWithMessage;
using SampleSupport::refused;
} // namespace sample_panels_detail

bool SamplePanels::load(const QString &fixturesDir, QString *error) {
    const std::optional<Json> j = SampleSupport::readSeed(QDir(fixturesDir).filePath("home/panels.json"), error);
    if (!j)
        return false;
    // A null seed is no failure: m_data keeps the empty object it was made with, and the lookups
    // of trips and books fall back to their empty defaults. Storing the null would break those
    // value() calls, which need an object.
    if (j->is_null())
        return true;
    m_data = *j;
    return true;
}

// The session is looked at first, so a caller without one is asked to sign in, and only a
// signed-in user who is no parent of the learner gets the caller's own `refusal` text.
std::optional<QString> SamplePanels::notTheParent(const StandInRequest &r, const char *refusal) const {
    const QString uid = SampleSupport::sessionUserOf(r, m_userOfToken);
    if (uid.isEmpty())
        return QStringLiteral("Please sign in again");
    const QString lid = r.field("LID").trimmed();
    // With no family lookup set, nobody counts as a parent.
    if (!m_childrenOf || !m_childrenOf(uid, r.field("SID").trimmed()).contains(lid))
        return QString::fromLatin1(refusal);
    return std::nullopt;
}

std::optional<StandInReply> SamplePanels::answer(const StandInRequest &r) {
    using namespace sample_panels_detail;
    const QString a = r.action;
    if (a == QLatin1String("bus_getCurrentTrips")) {
        // The school's buses are followed by its staff and bus drivers in a session; one learner's
        // by those who read the learner's records (the learner's parents, the learner).
        const QString uid = SampleSupport::sessionUserOf(r, m_userOfToken);
        if (uid.isEmpty())
            return StandInReply::json(refused("Please sign in again"));
        // A "sid" that is present wins even when it is blank; "SID" is read only when "sid" is
        // absent.
        const QString sid = (r.hasField("sid") ? r.field("sid") : r.field("SID")).trimmed();
        const QString lid = r.field("learner_id").trimmed();
        // A holder of one of these roles passes with or without a learner named. Anyone else has
        // to name one and pass m_readRefusal, which returns a value when it refuses.
        if (!SampleSupport::holdsAnyRole(m_roleHeld, uid, sid, {"1", "2", "9"}) &&
            (lid.isEmpty() || !m_readRefusal || m_readRefusal(r, sid, lid)))
            return StandInReply::json(refused("Only the school's administrators, teachers and bus drivers and a learner's family can follow its buses"));
        const std::string learner = lid.toStdString();
        Json out = Json::array();
        // The buses run on school days only: on the day asked (today when none is), a day the
        // schools are closed, none is on the road.
        const QDate asked = QDate::fromString(r.field("trip_date").trimmed(), Qt::ISODate);
        // A missing or unreadable trip_date gives an invalid QDate, so today is used. A closed day
        // is answered as a success with an empty list, not as a refusal.
        if (!SampleSupport::isSchoolDay(asked.isValid() ? asked : SampleSupport::today()))
            return StandInReply::json(ok(out));
        for (const Json &t : m_data.value("trips", Json::array())) {
            const Json ids = t.value("learner_ids", Json::array());
            if (SampleSupport::text(t.value("SID", Json("502"))) != sid)
                continue;
            // An empty learner means no filter. The ids are compared as JSON strings, so an id
            // seeded as a number would not match.
            if (!learner.empty() && std::find(ids.begin(), ids.end(), Json(learner)) == ids.end())
                continue;
            // Its counts are of its own learners: all of them, and at most all of them on board.
            Json trip = t;
            // With three learner ids, a seeded checked_in_count of 5 goes out as 3, one of -1 as
            // 0, and a missing one as 0.
            trip["total_learners"] = int(ids.size());
            trip["checked_in_count"] = std::clamp(t.value("checked_in_count", 0), 0, int(ids.size()));
            // A family following its own learner is not told who else rides. Both keys are erased
            // from the copy, since the seed needs them for the next request's filters.
            trip.erase("learner_ids");
            trip.erase("SID");
            out.push_back(trip);
        }
        return StandInReply::json(ok(out));
    }
    if (a == QLatin1String("getSpecificUserBooks")) {
        const QString lid = r.field("LID").trimmed();
        if (!m_readRefusal)
            return StandInReply::json(refused("Please sign in again"));
        if (const std::optional<QString> no = m_readRefusal(r, r.field("SID"), lid))
            return StandInReply::json(refused(*no));
        const Json &books = m_data.value("books", Json::object());
        const std::string learner = r.field("LID").toStdString();
        // contains() has to come before the lookup, because operator[] on a const object needs the
        // key to exist. A learner without an entry, and a request for media, get an empty list.
        return StandInReply::json(ok(r.field("isMedia") != QLatin1String("1") && books.contains(learner) ? books[learner] : Json::array()));
    }
    if (a == QLatin1String("parentCallLearner")) {
        if (r.field("LID").isEmpty())
            return StandInReply::json(refused("No learner given"));
        if (const std::optional<QString> no = notTheParent(r, "Only the learner's parents can call the learner to the gate"))
            return StandInReply::json(refused(*no));
        // Calls are appended without looking for an earlier one, so calling the same learner twice
        // keeps two entries.
        m_calls.push_back(Json{{"LID", r.field("LID").toStdString()}, {"PID", r.field("PID").toStdString()},
                               {"at", SampleSupport::currentDateTime().toString(Qt::ISODate).toStdString()}});
        return StandInReply::json(okWithMessage(Json{{"called", r.field("LID").toStdString()}}, "Learner called for pickup"));
    }
    if (a == QLatin1String("createAlternatePickupAuth")) {
        if (const std::optional<QString> no = notTheParent(r, "Only the learner's parents can let someone else fetch the learner"))
            return StandInReply::json(refused(*no));
        // The ID number has to be 13 characters long as sent. Apart from the name, the other
        // details are optional.
        if (r.field("alternate_name").isEmpty() || r.field("alternate_id_number").size() != 13)
            return StandInReply::json(refused("The authorised person's name and ID number are required"));
        // The number is taken after the checks, so a refused request uses none up; the first
        // authorisation gets 1.
        const int id = m_nextAuth++;
        Json auth{{"auth_id", id}};
        // A field that was not sent leaves no key in the record, which keeps it apart from one
        // sent empty.
        for (const char *key : {"LID", "PID", "alternate_name", "alternate_id_number", "expires_at", "alternate_relationship",
                                "alternate_cell", "note"})
            if (r.hasField(QString::fromLatin1(key)))
                auth[key] = r.field(QString::fromLatin1(key)).toStdString();
        m_authorisations.push_back(auth);
        return StandInReply::json(okWithMessage(Json{{"auth_id", id}}, "Authorization created"));
    }
    if (a == QLatin1String("UPLOAD_IMAGE")) {
        // A learner's photo (named by admission number, or by ID) is changed by the school's staff
        // and the learner's family, in a session.
        const QString sid = r.field("SID").trimmed();
        const QString named = r.field("userSpesificID").trimmed();
        // The value is tried as an admission number first; when that finds nobody, it is taken as
        // the learner's ID for the read check below.
        const QString byAdmission = m_learnerOf ? m_learnerOf(sid, named) : QString();
        if (!m_readRefusal)
            return StandInReply::json(refused("Please sign in again"));
        if (const std::optional<QString> no = m_readRefusal(r, sid, byAdmission.isEmpty() ? named : byAdmission))
            return StandInReply::json(refused(SampleSupport::sessionUserOf(r, m_userOfToken).isEmpty()
                                                  ? *no
                                                  : QStringLiteral("Only the learner, the learner's parents and the school's administrators and teachers can change the learner's photo")));
        if (r.field("imageBytes").isEmpty())
            return StandInReply::json(refused("No picture received"));
        // The abort option refuses the whole picture at the first foreign character. The default
        // decoding would skip such characters and yield damaged bytes.
        const QByteArray::FromBase64Result picture =
            QByteArray::fromBase64Encoding(r.field("imageBytes").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!picture || picture.decoded.isEmpty())
            return StandInReply::json(refused("The picture could not be read"));
        // The learner's photo is this one from now on, wherever it is shown.
        if (m_photoKept)
            m_photoKept(sid, named, picture.decoded);
        return StandInReply::json(okWithMessage(Json{{"filename", r.field("userSpesificID").toStdString() + ".jpg"}}, "Photo uploaded"));
    }
    return std::nullopt;
}
