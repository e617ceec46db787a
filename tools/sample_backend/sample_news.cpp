#include "sample_news.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QFileInfo>
#include <algorithm>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_news_detail {
StandInReply ok(Json data) { return StandInReply::json(Json{{"success", true}, {"desc", ""}, {"data", std::move(data)}}); }
StandInReply refused(const char *desc) { return StandInReply::json(Json{{"success", false}, {"desc", desc}}); }
using SampleSupport::text;
// The day of an event the news announces for a weekday ("Wednesday+5"): the first such weekday
// from that many days after today on which it can be held, a school day (a Saturday one on a
// Saturday the teams play, in term); for "School+7", the school's own event seeded that many
// school days from today (the events pages' day of it), so the news and the event name one day;
// invalid for any other text.
QDate eventDay(const QString &s) {
    static const QRegularExpression seeded(QStringLiteral("^School\\+(\\d{1,3})$"));
    if (const QRegularExpressionMatch m = seeded.match(s); m.hasMatch())
        return SampleSupport::seededSchoolDay(SampleSupport::today(), m.captured(1).toInt());
    static const QRegularExpression form(QStringLiteral("^(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday)\\+(\\d{1,3})$"));
    const QRegularExpressionMatch m = form.match(s);
    if (!m.hasMatch())
        return QDate();
    int weekday = 1;
    while (QLocale(QLocale::English).dayName(weekday) != m.captured(1))
        ++weekday;
    QDate day = SampleSupport::today().addDays(m.captured(2).toInt());
    while (day.dayOfWeek() != weekday || !(weekday == 6 ? SampleSupport::isMatchSaturday(day) : SampleSupport::isSchoolDay(day)))
        day = day.addDays(1);
    return day;
}
// Dates in the fixture are days from today ("+10", "-3"), so the sample stays current, or the
// day of the event an article announces ("Saturday+3", see eventDay).
Json day(const Json &v) {
    if (!v.is_string())
        return v;
    const QString s = v.get<QString>();
    if (const QDate event = eventDay(s); event.isValid())
        return Json(event.toString(Qt::ISODate));
    if (!s.startsWith(QLatin1Char('+')) && !s.startsWith(QLatin1Char('-')))
        return v;
    return Json(SampleSupport::today().addDays(s.toInt()).toString(Qt::ISODate));
}
// The highest numeric "id" of the records (0 when none has one).
int highestId(const Json &records) {
    int highest = 0;
    for (const Json &r : records)
        if (r.is_object())
            highest = std::max(highest, text(r.value("id", Json())).toInt());
    return highest;
}
} // namespace sample_news_detail

bool SampleNews::load(const QString &fixturesDir, QString *error) {
    using namespace sample_news_detail;
    m_mediaDir = QDir(fixturesDir).filePath(QStringLiteral("news/media"));
    QFile f(QDir(fixturesDir).filePath(QStringLiteral("news/articles.json")));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read ") + f.fileName();
        return false;
    }
    const auto doc = tryParseJson(f.readAll());
    if (!doc || !doc->is_object()) {
        *error = f.fileName() + QStringLiteral(" is not a JSON object");
        return false;
    }
    m_categories = doc->value("categories", Json::array());
    m_subscriptions = doc->value("subscriptions", Json::array());
    m_documents = doc->value("documents", Json::object());
    for (Json a : doc->value("articles", Json::array())) {
        // An article announcing an event names its day ("{date}": "Saturday 16 January"), the
        // article's date, so the day read is the one it is held on.
        if (const QDate event = eventDay(text(a.value("date", Json()))); event.isValid() && a.value("message", Json()).is_string())
            a["message"] = text(a["message"]).replace(QLatin1String("{date}"), QLocale(QLocale::English).toString(event, QStringLiteral("dddd d MMMM"))).toStdString();
        // A term's welcome is published on the first school day of the term under way (in a
        // break, of the last one begun) and names that term: published two days ago, the welcome
        // back to Term 1 came out in the year-end holidays.
        if (text(a.value("publishingDate", Json())) == QLatin1String("TermStart")) {
            const QDate today = SampleSupport::today();
            const int term = SampleSupport::termUnderWay(today);
            a["publishingDate"] = SampleSupport::schoolDayFrom(SampleSupport::termStart(SampleSupport::schoolYear(today), term)).toString(Qt::ISODate).toStdString();
            for (const char *k : {"title", "message"})
                if (a.value(k, Json()).is_string())
                    a[k] = text(a[k]).replace(QLatin1String("{term}"), QString::number(term)).toStdString();
        }
        for (const char *k : {"date", "expire_date", "publishingDate"})
            if (a.contains(k))
                a[k] = day(a[k]);
        m_articles.push_back(a);
    }
    // New records are numbered after the fixture's own: numbered from a fixed 100, the eleventh
    // article written in a run took the id of a stored one, and its edit or delete went to that one.
    m_nextArticle = std::max(m_nextArticle, highestId(m_articles) + 1);
    m_nextCategory = std::max(m_nextCategory, highestId(m_categories) + 1);
    m_nextSubscription = std::max(m_nextSubscription, highestId(m_subscriptions) + 1);
    return true;
}

QString SampleNews::freeName(const QString &folder, const QString &name, const QByteArray &bytes) const {
    const QFileInfo info(name);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.suffix().isEmpty() ? name : name.left(name.size() - suffix.size());
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? name : base + QLatin1Char('_') + QString::number(n) + suffix;
        QByteArray held;
        if (auto it = m_uploads.constFind(folder + candidate); it != m_uploads.cend()) {
            held = *it;
        } else {
            // The fixture's own media are served by name from every folder.
            QFile fixture(QDir(m_mediaDir).filePath(candidate));
            if (!fixture.open(QIODevice::ReadOnly))
                return candidate;
            held = fixture.readAll();
        }
        if (held == bytes)
            return candidate;
    }
}

Json SampleNews::categoriesOf(const QString &sid) const {
    Json out = Json::array();
    for (const Json &c : m_categories)
        if (sample_news_detail::text(c["SID"]) == sid)
            out.push_back(Json{{"id", c["id"]}, {"name", c["name"]}});
    return out;
}

Json SampleNews::subscriptionsOf(const QString &sid, const QString &uid) const {
    Json out = Json::array();
    for (const Json &s : m_subscriptions)
        if (!uid.trimmed().isEmpty() && sample_news_detail::text(s["SID"]) == sid && sample_news_detail::text(s["UID"]) == uid.trimmed())
            out.push_back(s);
    return out;
}

Json SampleNews::articlesOf(const QString &sid, const QString &category, bool archived) const {
    Json out = Json::array();
    // A read that names no school has no school's news.
    for (const Json &a : m_articles) {
        if (sid.trimmed().isEmpty() || sample_news_detail::text(a["SID"]) != sid.trimmed())
            continue;
        if (!category.isEmpty() && sample_news_detail::text(a["category"]) != category)
            continue;
        // Expired articles are sent as well: the client drops them itself.
        const bool isArchived = a.value("archived", false) == Json(true);
        if (archived != isArchived)
            continue;
        Json copy = a;
        copy.erase("archived");
        out.push_back(copy);
    }
    // Newest first, as a school's server lists them (the feed keeps the order of one category's
    // list): by publishing date, else date; dates are ISO texts, so they compare as written.
    auto key = [](const Json &a) {
        const QString published = sample_news_detail::text(a.value("publishingDate", Json("")));
        return published.isEmpty() ? sample_news_detail::text(a.value("date", Json(""))) : published;
    };
    std::stable_sort(out.begin(), out.end(), [&key](const Json &x, const Json &y) { return key(x) > key(y); });
    return out;
}

QString SampleNews::sessionUser(const StandInRequest &r) const {
    return SampleSupport::sessionUserOf(r, m_userOfToken);
}

std::optional<QString> SampleNews::refusal(const StandInRequest &r, bool write) const {
    const QString uid = sessionUser(r);
    if (uid.isEmpty())
        return QStringLiteral("Please sign in again");
    const QString sid = r.field(QStringLiteral("SID")).trimmed();
    if (write && !SampleSupport::holdsAnyRole(m_roleHeld, uid, sid, {"1", "2"}))
        return QStringLiteral("Only the school's administrators and teachers can change its news");
    if (!write && !SampleSupport::belongsTo(m_roleHeld, uid, sid))
        return QStringLiteral("Only the school's members can read its news");
    return std::nullopt;
}

Json SampleNews::bundleParts(const QString &sid, const QString &uid) const {
    // The subscriptions are the user's own; the school's news and categories its members'.
    if (!SampleSupport::belongsTo(m_roleHeld, uid, sid))
        return Json{{"newsCategories", Json::array()}, {"newsSubscriptions", subscriptionsOf(sid, uid)}, {"news", Json::array()}};
    return Json{{"newsCategories", categoriesOf(sid)},
                {"newsSubscriptions", subscriptionsOf(sid, uid)},
                {"news", articlesOf(sid, QString(), false)}};
}

std::optional<StandInReply> SampleNews::answer(const StandInRequest &r) {
    using namespace sample_news_detail;
    const QString a = r.action;
    if (a == QLatin1String("universalUpload")) {
        // Kept for the run and served back under "/media/<school>/<folder>/<name>"; a file is sent
        // in a session only.
        if (SampleSupport::sessionUserOf(r, m_userOfToken).isEmpty())
            return refused("Please sign in again");
        const QString name = QFileInfo(r.field(QStringLiteral("fileName"))).fileName();
        const StandInRequest::File *file = r.file(QStringLiteral("file"));
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || !file || file->data.isEmpty())
            return refused("No file received");
        const QString sid = r.field(QStringLiteral("sid")).isEmpty() ? QStringLiteral("0") : r.field(QStringLiteral("sid"));
        const QString folder = sid + QLatin1Char('/') + r.field(QStringLiteral("category")) + QLatin1Char('/');
        // A name the folder already holds for other bytes is stored under a numbered one, as a
        // school's server names what it keeps: stored over, the other note's or article's file
        // showed these bytes. The same bytes again (a send repeated) keep their name.
        const QString stored = freeName(folder, name, file->data);
        m_uploads.insert(folder + stored, file->data);
        return StandInReply::json(Json{{"success", true}, {"message", "File uploaded"}, {"data", Json{{"fileName", stored}}}});
    }
    // "/media/logos/<name>": a new school's own logo, uploaded with school id "0".
    static const QRegularExpression logoMedia(QStringLiteral("^/media/logos/([^/]+)$"));
    if (const QRegularExpressionMatch logo = logoMedia.match(r.path); logo.hasMatch()) {
        const auto it = m_uploads.constFind(QStringLiteral("0/logos/") + logo.captured(1));
        if (it == m_uploads.cend())
            return SampleSupport::notFound("Not found");
        StandInReply stored;
        stored.body = *it;
        const QString suffix = QFileInfo(logo.captured(1)).suffix().toLower();
        stored.contentType = suffix == QLatin1String("png")                                    ? "image/png"
                             : suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "image/jpeg"
                                                                                                 : "application/octet-stream";
        return stored;
    }
    // "/media/<school>/...": a school's own files (other folders, such as the marking scripts, are
    // answered elsewhere).
    static const QRegularExpression schoolMedia(QStringLiteral("^/media/[0-9]+/"));
    if (schoolMedia.match(r.path).hasMatch()) {
        const QString key = r.path.mid(7);
        if (auto it = m_uploads.constFind(key); it != m_uploads.cend()) {
            StandInReply stored;
            stored.body = *it;
            const QString suffix = QFileInfo(key).suffix().toLower();
            stored.contentType = suffix == QLatin1String("pdf") ? "application/pdf" : "application/octet-stream";
            return stored;
        }
        // "/media/<sid>/News/<file>" or ".../VoiceNotes/<file>": the base name only, from the fixture folder.
        const QString name = QFileInfo(r.path).fileName();
        QFile file(QDir(m_mediaDir).filePath(name));
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || !file.open(QIODevice::ReadOnly))
            return SampleSupport::notFound("Not found");
        StandInReply media;
        media.body = file.readAll();
        const QString suffix = QFileInfo(name).suffix().toLower();
        media.contentType = suffix == QLatin1String("pdf")   ? "application/pdf"
                            : suffix == QLatin1String("png") ? "image/png"
                            : suffix == QLatin1String("wav") ? "audio/wav"
                                                             : "application/octet-stream";
        return media;
    }
    // A school's folder page ("/documents/<school id>/"); other documents are served by the parts
    // that make them (report cards).
    static const QRegularExpression folderPath(QStringLiteral("^/documents/\\d+/?$"));
    if (r.method == QLatin1String("GET") && folderPath.match(r.path).hasMatch()) {
        const std::string school = r.path.section(QLatin1Char('/'), 2, 2).toStdString();
        // A browser opens the page by its address alone: it is served under a key that the
        // checked getDriveLink reply handed out for that school.
        if (!m_documents.contains(school) || !m_folderKeys.opens(r.field(QStringLiteral("key")), QString::fromStdString(school)))
            return SampleSupport::notFound("Not found");
        const Json &folder = m_documents[school];
        const QString title = text(folder.value("title", Json("School documents"))).toHtmlEscaped();
        QString page = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body><h1>%1</h1><ul>")
                           .arg(title);
        for (const Json &f : folder.value("files", Json::array()))
            page += QStringLiteral("<li><a href=\"%1\">%2</a></li>")
                        .arg(text(f.value("href", Json(""))).toHtmlEscaped(), text(f.value("title", Json(""))).toHtmlEscaped());
        page += QStringLiteral("</ul></body></html>");
        StandInReply html;
        html.body = page.toUtf8();
        html.contentType = "text/html; charset=utf-8";
        return html;
    }
    const QString sid = r.field(QStringLiteral("SID"));
    // The news is read by the school's members, and its articles and categories are written by
    // its administrators and teachers, in a session.
    static const QStringList reads{"getNewsV5", "getNewsArchived", "getNewsCategory"};
    static const QStringList writes{"addNewsV5", "updateNewsV5", "deleteNews", "addNewsCategory", "updateNewsCategory",
                                    "deleteNewsCategory"};
    if (reads.contains(a) || writes.contains(a))
        if (const std::optional<QString> no = refusal(r, writes.contains(a)))
            return StandInReply::json(SampleSupport::refused(*no));
    if (a == QLatin1String("getDriveLink")) {
        if (sid.isEmpty())
            return refused("School ID is required");
        if (r.field(QStringLiteral("link_type")) != QLatin1String("school_documents"))
            return refused("Unknown link type");
        // The folder is the school's members', in a session.
        const QString reader = sessionUser(r);
        if (reader.isEmpty())
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Please sign in again")));
        if (!SampleSupport::belongsTo(m_roleHeld, reader, sid.trimmed()))
            return StandInReply::json(SampleSupport::refused(QStringLiteral("Only the school's members can open its documents")));
        if (!m_documents.contains(sid.toStdString()))
            return refused("No documents folder has been set up for this school");
        const QString url = QStringLiteral("http://") + r.loopbackHost() + QStringLiteral("/documents/") + sid + QStringLiteral("/?key=") +
                            m_folderKeys.issue(sid);
        return ok(Json{{"drive_url", url}, {"link_type", "school_documents"}});
    }
    if (a == QLatin1String("getNewsV5"))
        return ok(articlesOf(sid, r.field(QStringLiteral("category")), false));
    if (a == QLatin1String("getNewsArchived"))
        return ok(articlesOf(sid, r.field(QStringLiteral("category")), true));
    if (a == QLatin1String("getNewsCategory"))
        return ok(categoriesOf(sid));
    const bool subscriptions = a == QLatin1String("getNewsSubscriptions") || a == QLatin1String("updateNewsSubscription");
    const QString subscriber = subscriptions ? sessionUser(r) : QString();
    if (subscriptions && subscriber.isEmpty())
        return refused("Please sign in again");
    if (a == QLatin1String("getNewsSubscriptions"))
        return ok(subscriptionsOf(sid, subscriber));
    if (a == QLatin1String("addNewsCategory")) {
        const QString name = r.field(QStringLiteral("category_name")).trimmed();
        if (name.isEmpty())
            return refused("Category name cannot be empty");
        m_categories.push_back(Json{{"id", m_nextCategory++}, {"name", name}, {"SID", sid}});
        return ok(Json::object());
    }
    if (a == QLatin1String("updateNewsCategory") || a == QLatin1String("deleteNewsCategory")) {
        const QString id = r.field(QStringLiteral("category_id"));
        // Renamed as a category is named: a blank name left a category no reader could tell apart.
        const QString renamed = r.field(QStringLiteral("category_name")).trimmed();
        if (a == QLatin1String("updateNewsCategory") && renamed.isEmpty())
            return refused("Category name cannot be empty");
        for (auto it = m_categories.begin(); it != m_categories.end(); ++it) {
            if (text((*it)["id"]) != id || text((*it)["SID"]) != sid)
                continue;
            if (a == QLatin1String("deleteNewsCategory"))
                m_categories.erase(it);
            else
                (*it)["name"] = renamed;
            return ok(Json::object());
        }
        return refused("Category not found");
    }
    if (a == QLatin1String("updateNewsSubscription")) {
        const QString &uid = subscriber;
        const QString cat = r.field(QStringLiteral("category_id"));
        const QString following = r.field(QStringLiteral("is_subscribed")) == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
        for (Json &s : m_subscriptions)
            if (text(s["SID"]) == sid && text(s["UID"]) == uid && text(s["News_cat_id"]) == cat) {
                s["Following"] = following;
                return ok(Json::object());
            }
        m_subscriptions.push_back(Json{{"id", m_nextSubscription++}, {"UID", uid}, {"SID", sid}, {"News_cat_id", cat}, {"Following", following}});
        return ok(Json::object());
    }
    if (a == QLatin1String("addNewsV5") || a == QLatin1String("updateNewsV5")) {
        Json article{{"title", r.field(QStringLiteral("title"))},
                     {"message", SampleSupport::storedWithSlashes(r.field(QStringLiteral("message")))},
                     {"date", r.field(QStringLiteral("expire_date"))},
                     {"expire_date", r.field(QStringLiteral("expire_date"))},
                     {"publishingDate", r.field(QStringLiteral("publishingDate"))},
                     {"category", r.field(QStringLiteral("category"))},
                     {"SID", sid},
                     {"status", r.field(QStringLiteral("status")).isEmpty() ? QStringLiteral("Editor") : r.field(QStringLiteral("status"))},
                     {"image", r.field(a == QLatin1String("addNewsV5") ? QStringLiteral("media") : QStringLiteral("image"))}};
        if (a == QLatin1String("addNewsV5")) {
            article["id"] = QString::number(m_nextArticle++);
            m_articles.push_back(article);
            return ok(Json::object());
        }
        // An article is changed, and deleted, at its own school only.
        const QString id = r.field(QStringLiteral("id"));
        for (Json &existing : m_articles)
            if (text(existing["id"]) == id && !sid.trimmed().isEmpty() && text(existing.value("SID", Json())) == sid.trimmed()) {
                article["id"] = id;
                // Sent without a status (the article had none), it keeps what it had: made "Editor",
                // a published article turned back into a draft.
                if (r.field(QStringLiteral("status")).isEmpty())
                    article["status"] = existing.value("status", Json());
                // An archived article edited stays in the archive: unmarked, it came back into every
                // reader's current news.
                if (existing.value("archived", false) == Json(true))
                    article["archived"] = true;
                existing = article;
                return ok(Json::object());
            }
        return refused("Article not found");
    }
    if (a == QLatin1String("deleteNews")) {
        const QString id = r.field(QStringLiteral("newsID"));
        for (auto it = m_articles.begin(); it != m_articles.end(); ++it)
            if (text((*it)["id"]) == id && !sid.trimmed().isEmpty() && text(it->value("SID", Json())) == sid.trimmed()) {
                m_articles.erase(it);
                return ok(Json::object());
            }
        return refused("This article no longer exists");
    }
    return std::nullopt;
}
