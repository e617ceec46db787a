#pragma once
// The sample schools' face data and NFC tags, kept in memory for a run: face records uploaded
// with "face_syncEmbedding" are handed back by "face_getEmbeddings" (newer than "since"); tags
// are looked up with "nfc_scanTag" and stickers linked with "nfc_linkTag". A few tags of the
// first sample learners are there from the start. "/oembed" answers the video-link look-up for a
// few sample videos, learners' photos are served for face enrolment, and the default user pictures.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleMedia {
public:
    SampleMedia();
    // The reply to a request of the face and tag actions; none for any other action.
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The user a session token is of (empty for none): a tag is linked by the signed-in user,
    // whatever user the request names, and face records are read and written in a session only.
    void useSessions(SampleSupport::SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    // The roles users hold at each school: stickers are linked, and faces enrolled and read, by
    // the school's staff.
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    // The refusal of a learner's photo at a school by admission number (none when the signed-in
    // user may see it): the photos are the learner's school's staff's and family's, asked for with
    // the session's token in the address's query. Without it every photo is refused.
    using PortraitCheck = std::function<std::optional<StandInReply>(const StandInRequest &, const QString &sid, const QString &number)>;
    void checkPortraits(PortraitCheck check) { m_portraitCheck = std::move(check); }
    // The photo uploaded for a learner (by admission number), which is served in place of the
    // made-up one; none while the learner has none.
    using KeptPhoto = std::function<std::optional<QByteArray>(const QString &sid, const QString &number)>;
    void useKeptPhotos(KeptPhoto kept) { m_keptPhoto = std::move(kept); }

private:
    std::optional<StandInReply> oembed(const StandInRequest &request) const;
    std::optional<StandInReply> learnerPhoto(const StandInRequest &request) const;
    std::optional<StandInReply> defaultUserPicture(const StandInRequest &request) const;
    Json m_faces = Json::array();
    Json m_tags = Json::array();
    int m_nextTagId = 1;
    SampleSupport::SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
    PortraitCheck m_portraitCheck;
    KeptPhoto m_keptPhoto;
};
