#pragma once
// The sample schools' news, kept in memory for a run: categories per school, the users'
// subscriptions and a dozen articles (rich text, a picture, a PDF, a voice note, one expired).
// Answers the news actions and takes their writes; serves the stored media files under
// "/media/<school>/News/" and "/media/<school>/VoiceNotes/" from the fixture folder. The school's
// documents folder ("getDriveLink") is a page of this program, "/documents/<school>/?key=...",
// listing them, opened by the key the checked reply hands out.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

#include "core/json.h"
#include "sample_support.h"

struct StandInRequest;
struct StandInReply;

class SampleNews {
public:
    // Reads "news/articles.json" and the media files beside it.
    bool load(const QString &fixturesDir, QString *error);
    // The reply to a news action or a media address; none for anything else.
    std::optional<StandInReply> answer(const StandInRequest &request);
    // The user a session token is of (empty for none): subscriptions are read and changed for the
    // signed-in user, whatever user id the request names.
    using SessionUser = SampleSupport::SessionUser;
    void useSessions(SessionUser userOfToken) { m_userOfToken = std::move(userOfToken); }
    // Whether a user holds a role at a school: the news and the documents folder are read by the
    // school's members, and articles and categories are written by its administrators and teachers.
    void useRoles(SampleSupport::RoleHeld held) { m_roleHeld = std::move(held); }
    // The news part of the parent's home bundle for a school and user: the user's subscriptions,
    // and the school's categories and articles only for a user who belongs to it.
    Json bundleParts(const QString &sid, const QString &uid) const;
    // A school's news book: its articles (not archived) and its categories.
    Json newsBook(const QString &sid) const {
        return Json{{"articles", articlesOf(sid, QString(), false)}, {"categories", categoriesOf(sid)}};
    }

private:
    Json articlesOf(const QString &sid, const QString &category, bool archived) const;
    Json categoriesOf(const QString &sid) const;
    // The signed-in user of a request; empty without a session.
    QString sessionUser(const StandInRequest &r) const;
    // Why the request may not read (`write` false) or change the news of its school; none when it may.
    std::optional<QString> refusal(const StandInRequest &r, bool write) const;
    // The user's subscriptions at the school; none when no user is named.
    Json subscriptionsOf(const QString &sid, const QString &uid) const;
    // The name an upload of `bytes` is kept under in `folder` ("<school>/<folder>/"): `name`, or
    // "<base>_<n>.<ext>" when that is held by other bytes.
    QString freeName(const QString &folder, const QString &name, const QByteArray &bytes) const;

    QString m_mediaDir;
    // Files sent with "universalUpload" during the run, by "<school>/<folder>/<name>".
    QHash<QString, QByteArray> m_uploads;
    Json m_articles = Json::array();   // every school's, each with "SID"
    Json m_categories = Json::array(); // {"id", "name", "SID"}
    Json m_subscriptions = Json::array();
    Json m_documents = Json::object(); // school -> {"title", "files": [{"title", "href"}]}
    // Keys of the folder pages handed out by getDriveLink, by school; good for an hour.
    SampleSupport::DocumentKeys m_folderKeys{60 * 60};
    int m_nextArticle = 100;
    int m_nextCategory = 100;
    int m_nextSubscription = 100;
    SessionUser m_userOfToken;
    SampleSupport::RoleHeld m_roleHeld;
};
