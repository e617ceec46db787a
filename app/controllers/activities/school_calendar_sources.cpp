/*
 * Turns sport events, fixtures, scoreboard games, learner notes and news articles into calendar
 * entries, and runs one load for each calendar tab. The three sport reads follow one another
 * through plainGet; an item that can't be read is logged and left out while the others go on.
 * SchoolCalendarTabs starts its loader when a tab is first asked for and hands out the same
 * SchoolCalendarLoad until that tab is forgotten. A load ends in finish, which stores the entries
 * or the error and then signals. A load forgotten before its reply stays silent.
 */
#include "controllers/activities/school_calendar_sources.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>
#include <memory>
#include <qcoro/qcoronetworkreply.h>
#include <stdexcept>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/reply_limit.h"
#include "services/learners/learner_service.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "utils/urls.h"

namespace school_calendar_sources_detail {
// 1439 minutes, or 86340 seconds. Added to midnight it gives 23:59 of the same day, where a full
// 86400 would reach into the next one.
constexpr qint64 kDayEnd = (23 * 60 + 59) * 60; // 23 h 59 min in seconds

// Throws instead of answering a substitute, so the caller's catch drops that one item; `what`
// names the field in the log line.
QDateTime readDate(const Json &v, const char *what) {
    std::optional<QDateTime> d = TypeUtil::parseDateTime(v);
    if (!d)
        throw std::runtime_error(std::string("unreadable ") + what + ": " + TypeUtil::textForm(v).toStdString());
    return *d;
}
// Null becomes an empty text, which lets the callers test a missing value with isEmpty().
QString text(const Json &v) { return v.is_null() ? QString() : TypeUtil::textForm(v); }
// Only the first letter changes: "rugby" gives "Rugby", and "rugby Sevens" gives "Rugby Sevens".
QString capitalised(const QString &s) { return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1); }
// A body that parses to a list or a bare value counts as no answer, so the callers can look up
// fields by name straight away.
std::optional<Json> jsonOf(const QByteArray &body) {
    std::optional<Json> j = tryParseJson(body);
    return j && j->is_object() ? j : std::nullopt;
}
// Only a JSON true counts; the text "true" or the number 1 does not. The type is tested first
// because get<bool>() throws on another type.
bool succeeded(const Json &j) { return TypeUtil::field(j, "success").is_boolean() && j["success"].get<bool>(); }
// The address of a sport read on a backend host: its query with the session's token, as the
// gateway sends it, so the backend knows who asks.
QString withSession(QUrl url, QUrlQuery query) {
    // The token is encoded before it is added because QUrlQuery leaves a plus sign as it stands,
    // and servers commonly read that as a space. The address returned holds the token, so the
    // callers log the status and not the address.
    query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(HttpService::instance().sessionToken())));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}
} // namespace school_calendar_sources_detail

QCoro::Task<SchoolCalendarSources::PlainReply> SchoolCalendarSources::plainGet(QString url) {
    const QUrl address(url);
    PlainReply out;
    // The sport reads carry the session's token: never over http to another machine.
    if (!address.isValid() || !URLS::isFetchableAddress(url))
        co_return out;
    QNetworkRequest req(address);
    // Gives up after 30 seconds without any bytes transferred, so a silent host can't hold up the
    // reads that follow.
    req.setTransferTimeout(30000);
    QNetworkReply *reply = HttpService::instance().client().get(req);
    // A reply past the gateway's limit is cut off (no answer) rather than read whole into memory.
    const qint64 maxBytes = HttpService::instance().options().maxReplyBytes;
    // A limit of zero or less means no limit; the flag that stays false lets the test below be the
    // same in both cases.
    const auto oversize = maxBytes > 0 ? ReplyLimit::cap(reply, maxBytes) : std::make_shared<bool>(false);
    co_await reply;
    // Deletion waits for the event loop, so the status and body can still be read below, and the
    // reply is not destroyed while its own signal may be resuming this coroutine.
    reply->deleteLater();
    if (*oversize) {
        Console::line(QStringLiteral("School calendar: a reply larger than %1 bytes was not read").arg(maxBytes));
        co_return out;
    }
    // Without an HTTP response the attribute is empty and toInt() gives 0, so a comparison with
    // 200 also rules out network failures.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    co_return out;
}

QCoro::Task<Json> SchoolCalendarSources::getSportEvents(QString schoolId) {
    QUrl url(URLS::sportsHost() + QStringLiteral("/api_web/middleware/sports_controller.php"));
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("path"), QStringLiteral("sports_getEvents"));
    q.addQueryItem(QStringLiteral("school_id"), schoolId);
    q.addQueryItem(QStringLiteral("is_active"), QStringLiteral("true"));
    q.addQueryItem(QStringLiteral("include_past"), QStringLiteral("true"));
    const QString address = school_calendar_sources_detail::withSession(url, q);
    const PlainReply r = co_await plainGet(address);
    // The answer has this shape whatever happens, so the caller can read success and events
    // without checking that they exist.
    Json out{{"success", false}, {"events", Json::array()}, {"total_count", 0}};
    if (r.status != 200) {
        out["message"] = QStringLiteral("Request failed with status ") + QString::number(r.status);
        co_return out;
    }
    const std::optional<Json> j = school_calendar_sources_detail::jsonOf(r.body);
    if (!j)
        co_return out;
    // success and events are taken over separately. If events is not a list, the empty one stays,
    // and sportEntries can loop over it either way.
    out["success"] = school_calendar_sources_detail::succeeded(*j);
    if (j->contains("events") && (*j)["events"].is_array())
        out["events"] = (*j)["events"];
    if (j->contains("total_count"))
        out["total_count"] = (*j)["total_count"];
    co_return out;
}

QCoro::Task<Json> SchoolCalendarSources::listFixtures(QString schoolId) {
    QUrlQuery q;
    // Encoded like the token, so that a plus sign or an ampersand in the id stays part of its
    // value.
    q.addQueryItem(QStringLiteral("school_id"), QString::fromLatin1(QUrl::toPercentEncoding(schoolId)));
    const QString url = school_calendar_sources_detail::withSession(
        QUrl(URLS::apiBase() + QStringLiteral("/services/scoreboard/fixtures/list_fixtures.php")), q);
    const PlainReply r = co_await plainGet(url);
    const std::optional<Json> j = r.status == 200 ? school_calendar_sources_detail::jsonOf(r.body) : std::nullopt;
    // Failure is answered with an empty list, which the caller can't tell from a school without
    // fixtures; only the log shows a bad status.
    if (!j || !school_calendar_sources_detail::succeeded(*j)) {
        if (r.status != 200)
            Console::line(QStringLiteral("ScoreboardTeamService.listFixtures error: status ") + QString::number(r.status));
        co_return Json::array();
    }
    // Refers into `j`, which ends with this coroutine; the co_return below hands out a copy.
    const Json &f = TypeUtil::field(*j, "fixtures");
    co_return f.is_array() ? f : Json::array();
}

SchoolCalendarEntry SchoolCalendarSources::sportEventEntry(const Json &e) {
    using namespace school_calendar_sources_detail;
    SchoolCalendarEntry out;
    out.start = readDate(TypeUtil::field(e, "start_date"), "start_date");
    // An end_date of the 14th at midnight becomes 23:59 on the 14th, so an event that starts and
    // ends on one date fills that day instead of having no length.
    out.end = readDate(TypeUtil::field(e, "end_date"), "end_date").addSecs(kDayEnd);
    const QString sport = capitalised(text(TypeUtil::field(e, "sport")));
    const Json &name = TypeUtil::field(e, "event_name");
    // Each source has its own prefix, so event 7 ("sport_event_7") and fixture 7
    // ("sport_fixture_7") don't share an id.
    out.id = QStringLiteral("sport_event_") + text(TypeUtil::field(e, "id"));
    out.subject = QStringLiteral("🏆 ") + (name.is_null() ? QStringLiteral("Sport Event") : text(name)) + QStringLiteral(" (") + sport +
                  QStringLiteral(")");
    out.notes = text(TypeUtil::field(e, "event_type"));
    const QString location = text(TypeUtil::field(e, "location"));
    if (!location.isEmpty())
        out.notes += QStringLiteral(" • ") + location;
    out.argb = 0xFF0D1B2A;
    return out;
}

SchoolCalendarEntry SchoolCalendarSources::fixtureEntry(const Json &f) {
    using namespace school_calendar_sources_detail;
    SchoolCalendarEntry out;
    const std::optional<QDateTime> when = TypeUtil::parseDateTime(TypeUtil::field(f, "fixture_date"));
    // Falls back to the present moment when the date can't be read. A caller that wants no such
    // entry must test fixture_date first, as sportEntries does.
    out.start = when.value_or(Clock::now());
    // The end is always two hours (7200 seconds) after the start: a fixture at 15:00 is shown
    // until 17:00.
    out.end = out.start.addSecs(2 * 3600);
    out.id = QStringLiteral("sport_fixture_") + QString::number(TypeUtil::toInt(TypeUtil::field(f, "id")));
    out.subject = QStringLiteral("🏟️ ") + text(TypeUtil::field(f, "home_team_name")) + QStringLiteral(" vs ") +
                  text(TypeUtil::field(f, "away_team_name"));
    out.notes = text(TypeUtil::field(f, "sport"));
    const QString venue = text(TypeUtil::field(f, "venue"));
    if (!venue.isEmpty())
        out.notes += QStringLiteral(" • ") + venue;
    out.argb = 0xFF2E7D32;
    return out;
}

// Has two ways of giving no entry: a game without any date answers none and is passed over
// quietly, while a game that is not a map or has an unreadable date throws and gets logged.
std::optional<SchoolCalendarEntry> SchoolCalendarSources::gameEntry(const Json &g) {
    using namespace school_calendar_sources_detail;
    if (!g.is_object())
        throw std::runtime_error("a game is not a map");
    const QString match = text(TypeUtil::field(g, "match_date"));
    const QString updated = text(TypeUtil::field(g, "last_updated"));
    QString when;
    // The word "null" sent as text counts as no match date, and last_updated is used instead. A
    // match_date that is present but unreadable throws further down; last_updated is not tried
    // then.
    if (!match.isEmpty() && match != QLatin1String("null"))
        when = match;
    else if (!updated.isEmpty())
        when = updated;
    if (when.isEmpty())
        return std::nullopt;
    SchoolCalendarEntry out;
    out.start = readDate(Json(when), "match_date");
    out.end = out.start.addSecs(2 * 3600);
    const QString status = text(TypeUtil::field(g, "status"));
    // This mark and the colour below stand for every status not named in the branches that follow,
    // a missing one included.
    QString mark = QStringLiteral("⏳");
    out.argb = 0xFF0D1B2A;
    if (status == QLatin1String("running") || status == QLatin1String("paused") || status == QLatin1String("half_time")) {
        mark = QStringLiteral("🔴");
        out.argb = 0xFFD32F2F;
    } else if (status == QLatin1String("completed") || status == QLatin1String("ended")) {
        mark = QStringLiteral("✅");
        out.argb = 0xFF455A64;
    }
    QString score;
    // Paused and half-time games share the mark and colour of running ones but show no score. A
    // missing side counts as 0: no home score and 3 away gives " (0-3)".
    if (status == QLatin1String("completed") || status == QLatin1String("ended") || status == QLatin1String("running")) {
        const Json &h = TypeUtil::field(g, "home_score");
        const Json &a = TypeUtil::field(g, "away_score");
        score = QStringLiteral(" (") + (h.is_null() ? QStringLiteral("0") : text(h)) + QStringLiteral("-") +
                (a.is_null() ? QStringLiteral("0") : text(a)) + QStringLiteral(")");
    }
    const QString away = text(TypeUtil::field(g, "away_team"));
    // A finished game reads "✅ A vs B (2-1)"; without an away team the " vs " goes as well.
    out.subject = mark + QLatin1Char(' ') + text(TypeUtil::field(g, "home_team")) + (away.isEmpty() ? QString() : QStringLiteral(" vs ") + away) + score;
    const Json &sport = TypeUtil::field(g, "sport");
    out.notes = sport.is_null() ? QStringLiteral("Sport") : text(sport);
    // The sport is part of the id, so game 5 in rugby ("sport_game_rugby_5") stays apart from game
    // 5 in another sport.
    out.id = QStringLiteral("sport_game_") + out.notes.toLower() + QLatin1Char('_') + text(TypeUtil::field(g, "id"));
    return out;
}

QCoro::Task<QList<SchoolCalendarEntry>> SchoolCalendarSources::sportEntries(QString schoolId, std::function<bool()> stillWanted) {
    QList<SchoolCalendarEntry> out;
    if (schoolId.isEmpty())
        co_return out;
    // An empty stillWanted means the load is always wanted. Asked between the reads, it stops an
    // unwanted load before its next request, and the entries read so far are returned.
    const auto gone = [&stillWanted] { return stillWanted && !stillWanted(); };
    // Sport events.
    const Json events = co_await getSportEvents(schoolId);
    if (!school_calendar_sources_detail::succeeded(events) && events.contains("message"))
        Console::line(QStringLiteral("Error fetching sports events for calendar: ") + TypeUtil::textForm(events["message"]));
    if (school_calendar_sources_detail::succeeded(events))
        for (const Json &e : events["events"]) {
            // Caught for each event, so one unreadable date costs that event and not the rest.
            try {
                out << sportEventEntry(e);
            } catch (const std::exception &ex) {
                Console::line(QStringLiteral("Error parsing sport event: ") + QString::fromUtf8(ex.what()));
            }
        }
    if (gone())
        co_return out;
    // Fixtures.
    const Json fixtures = co_await listFixtures(schoolId);
    for (const Json &f : fixtures) {
        try {
            // A fixture whose date did not read would sit at this very moment, a match today.
            if (!TypeUtil::parseDateTime(TypeUtil::field(f, "fixture_date")))
                throw std::runtime_error("unreadable fixture_date: " + TypeUtil::textForm(TypeUtil::field(f, "fixture_date")).toStdString());
            out << fixtureEntry(f);
        } catch (const std::exception &ex) {
            Console::line(QStringLiteral("Error fetching fixtures for calendar: ") + QString::fromUtf8(ex.what()));
        }
    }
    if (gone())
        co_return out;
    // Scoreboard games.
    QUrlQuery gamesQuery;
    gamesQuery.addQueryItem(QStringLiteral("school_id"), QString::fromLatin1(QUrl::toPercentEncoding(schoolId)));
    gamesQuery.addQueryItem(QStringLiteral("limit"), QStringLiteral("0"));
    const QString url =
        school_calendar_sources_detail::withSession(QUrl(URLS::apiBase() + QStringLiteral("/services/scoreboard/games.php")), gamesQuery);
    const PlainReply games = co_await plainGet(url);
    if (games.status == 200) {
        const std::optional<Json> j = tryParseJson(games.body);
        if (!j || !j->is_object())
            Console::line(QStringLiteral("Error fetching scoreboard games for calendar: the reply is not JSON"));
        else if (school_calendar_sources_detail::succeeded(*j) && TypeUtil::field(*j, "games").is_array())
            for (const Json &g : (*j)["games"]) {
                try {
                    // An empty result is a game without a date and is skipped without a log line.
                    if (std::optional<SchoolCalendarEntry> e = gameEntry(g))
                        out << *e;
                } catch (const std::exception &ex) {
                    Console::line(QStringLiteral("Error parsing scoreboard game: ") + QString::fromUtf8(ex.what()));
                }
            }
    }
    co_return out;
}

// Upper and lower case make no difference: "Homework" and "homework" share a colour. An unknown or
// empty category gets the last one.
quint32 SchoolCalendarSources::noteColor(const QString &category) {
    const QString c = category.toLower();
    if (c == QLatin1String("homework"))
        return 0xFF1976D2;
    if (c == QLatin1String("test") || c == QLatin1String("exam"))
        return 0xFFD32F2F;
    if (c == QLatin1String("project"))
        return 0xFF7B1FA2;
    if (c == QLatin1String("assignment"))
        return 0xFFF57C00;
    return 0xFF00796B;
}

// Blank pieces are skipped: " , 12,15" gives "12", and "," gives an empty text.
QString SchoolCalendarSources::firstId(const QString &ids) {
    for (const QString &piece : ids.split(QLatin1Char(',')))
        if (!piece.trimmed().isEmpty())
            return piece.trimmed();
    return QString();
}

// Both ends belong to the range, so a single day has the same date twice.
std::pair<QString, QString> SchoolCalendarSources::rangeOf(QDate anchor, Range range) {
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    if (range == Range::Day)
        return {anchor.toString(fmt), anchor.toString(fmt)};
    if (range == Range::Week) {
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday. A Thursday (4) goes back 3 days and
        // a Sunday 6, so Sunday closes its week.
        const QDate monday = anchor.addDays(1 - anchor.dayOfWeek());
        return {monday.toString(fmt), monday.addDays(6).toString(fmt)};
    }
    // The last day is the day before the next month's first, which gives 28, 29, 30 or 31 without
    // a table.
    const QDate first(anchor.year(), anchor.month(), 1);
    return {first.toString(fmt), first.addMonths(1).addDays(-1).toString(fmt)};
}

// Expects a note whose due date was read; readAcademicEntries tests dueDateRead before it calls
// this.
SchoolCalendarEntry SchoolCalendarSources::noteEntry(const LearnerNotesModel &n) {
    SchoolCalendarEntry out;
    out.argb = noteColor(n.category);
    const QString name = !n.learnerFullName.isEmpty() ? n.learnerFullName : !n.learnerName.isEmpty() ? n.learnerName : QStringLiteral("Unknown");
    QString lid;
    // A missing LID, or a list with nothing but commas, becomes "0". From "12,15" the first is
    // taken, so note 7 gets the id "note_7_lid_12".
    if (n.LID.isNull())
        lid = QStringLiteral("0");
    else if (n.LID.contains(QLatin1Char(','))) {
        lid = firstId(n.LID);
        if (lid.isEmpty())
            lid = QStringLiteral("0");
    } else
        lid = n.LID;
    out.id = QStringLiteral("note_") + n.id + QStringLiteral("_lid_") + lid;
    out.subject = QStringLiteral("📝 ") + n.title + QStringLiteral(" (") + name + QStringLiteral(")");
    out.start = n.dueDate;
    out.end = n.dueDate.addSecs(school_calendar_sources_detail::kDayEnd);
    out.notes = n.category;
    return out;
}

QCoro::Task<QList<SchoolCalendarEntry>> SchoolCalendarSources::academicEntries(bool parentOrLearner, QString learnerRecordId,
                                                                               QDate anchor, Range range) {
    const std::optional<QList<SchoolCalendarEntry>> read = co_await readAcademicEntries(parentOrLearner, learnerRecordId, anchor, range);
    // A failed read looks like an empty range here; readAcademicEntries keeps the two apart.
    co_return read.value_or(QList<SchoolCalendarEntry>{});
}

QCoro::Task<std::optional<QList<SchoolCalendarEntry>>> SchoolCalendarSources::readAcademicEntries(bool parentOrLearner,
                                                                                                  QString learnerRecordId, QDate anchor,
                                                                                                  Range range) {
    QList<SchoolCalendarEntry> out;
    // For other users there is nothing to read, which is an empty list and not a failure, and no
    // request goes out.
    if (!parentOrLearner)
        co_return out;
    // The notes are asked for with one id, so a list such as "12,15" is cut down to "12".
    const QString learner = learnerRecordId.contains(QLatin1Char(',')) ? firstId(learnerRecordId) : learnerRecordId;
    const auto [from, to] = rangeOf(anchor, range);
    const std::optional<QList<LearnerNotesModel>> notes = co_await LearnerService::fetchParentLearnerNotes(from, to, learner);
    if (!notes) {
        Console::line(QStringLiteral("Error fetching learner notes for calendar: the request failed"));
        co_return std::nullopt;
    }
    for (const LearnerNotesModel &n : *notes)
        if (n.dueDateRead) // a due date that did not read is no due date: the note would sit at this moment
            out << noteEntry(n);
    co_return out;
}

QList<SchoolCalendarEntry> SchoolCalendarSources::cultureEntries(const QList<NewsModel> &articles,
                                                                 const QList<NewsCategory> &categories) {
    static const quint32 palette[8] = {0xFF3279B6, 0xFF4CAF50, 0xFFFF9800, 0xFF9C27B0, 0xFF009688, 0xFFE91E63, 0xFF3F51B5, 0xFFFFC107};
    QList<SchoolCalendarEntry> out;
    for (const NewsModel &a : articles) {
        // An article without a valid publishing date has no place on the calendar.
        if (!a.publishingDate.isValid())
            continue;
        QString category;
        // The article holds its category id as text, so the numeric id is turned into text to
        // compare; the first match ends the search.
        for (const NewsCategory &c : categories)
            if (QString::number(c.id) == a.category) {
                category = c.name;
                break;
            }
        // Still null when no id matched, and then the first category's name stands in. "News" is
        // left for an empty name or an empty list of categories.
        if (category.isNull() && !categories.isEmpty())
            category = categories.first().name;
        if (category.isEmpty())
            category = QStringLiteral("News");
        SchoolCalendarEntry e;
        e.id = a.id;
        const QString title = a.title.isNull() ? QStringLiteral("Untitled News") : a.title;
        e.subject = QStringLiteral("📰 ") + title;
        // The span appears only in the subject, and only when the article expires after it was
        // published. The entry itself runs 23 hours 59 minutes from the publishing time, whatever
        // the expiry.
        if (a.expiresOn.isValid() && a.expiresOn > a.publishingDate)
            e.subject += QStringLiteral(" (") + a.publishingDate.toLocalTime().toString(QStringLiteral("MMM dd")) + QStringLiteral(" - ") +
                         a.expiresOn.toLocalTime().toString(QStringLiteral("MMM dd")) + QStringLiteral(")");
        // A stable hash of the category's name picks the colour.
        quint32 h = 0;
        // For "AB" this gives 65, then 65 * 31 + 66 = 2081, and 2081 % 8 = 1 picks the second
        // colour. The unsigned sum wraps on long names, which is well defined. Reordering the
        // palette would recolour existing categories.
        for (const QChar ch : category)
            h = h * 31 + ch.unicode();
        e.argb = palette[h % 8];
        e.start = a.publishingDate;
        e.end = a.publishingDate.addSecs(school_calendar_sources_detail::kDayEnd);
        out << e;
    }
    return out;
}

// The fields are filled before the signal, so a slot finds the complete result. The signal comes
// once, so whoever connects later has to look at `done`.
void SchoolCalendarLoad::finish(QList<SchoolCalendarEntry> list, QString err) {
    entries = std::move(list);
    error = std::move(err);
    done = true;
    Q_EMIT finished();
}

SchoolCalendarTabs::SchoolCalendarTabs(Loader loader, QObject *parent) : QObject(parent), m_loader(std::move(loader)) {}

SchoolCalendarLoad *SchoolCalendarTabs::loadFor(SchoolCalendarSources::Tab tab) {
    // Answers the held load whether it is running, finished or failed, so asking again starts no
    // second read. Only forgetting the tab makes way for a new one.
    if (SchoolCalendarLoad *l = m_loads.value(tab))
        return l;
    auto *load = new SchoolCalendarLoad;
    load->setParent(this);
    // Must come before run() starts: run compares its load with the one held here. A loader that
    // doesn't suspend can finish before this method returns, so the caller should check `done` as
    // well as connect.
    m_loads.insert(tab, load);
    ++m_started;
    fireAndForget(run(tab, load), QStringLiteral("calendar tab"));
    return load;
}

void SchoolCalendarTabs::forget() {
    // Deleted later, because a slot of the load may be what led here. With the map cleared, a run
    // still waiting finds its load no longer held and ends quietly.
    for (SchoolCalendarLoad *l : std::as_const(m_loads))
        l->deleteLater();
    m_loads.clear();
}

void SchoolCalendarTabs::forget(SchoolCalendarSources::Tab tab) {
    // take() removes the load and hands it over in one step; a tab that was never loaded gives
    // null and nothing happens.
    if (SchoolCalendarLoad *l = m_loads.take(tab))
        l->deleteLater();
}

QCoro::Task<> SchoolCalendarTabs::run(SchoolCalendarSources::Tab tab, QPointer<SchoolCalendarLoad> load) {
    QPointer<SchoolCalendarTabs> alive(this);
    // A copy kept in the coroutine, so the callable survives the wait even if the tabs object is
    // destroyed meanwhile.
    Loader loader = m_loader;
    QList<SchoolCalendarEntry> entries;
    QString error;
    // An exception becomes the error text, so the load still finishes and those waiting for it
    // hear of the failure.
    try {
        entries = co_await loader(tab);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // `alive` is tested first because m_loads is a member. The last comparison covers a tab
    // forgotten and asked for again: a newer load is held by then, and the old result must not be
    // announced.
    if (!alive || !load || m_loads.value(tab) != load)
        co_return; // gone, or forgotten meanwhile
    load->finish(std::move(entries), std::move(error));
}
