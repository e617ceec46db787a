#include "sample_chat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <set>

#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_chat_detail {
using SampleSupport::now;
using SampleSupport::text;
Json ok(Json extra = Json::object()) {
    Json out{{"success", true}, {"code", 200}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        out[it.key()] = it.value();
    return out;
}
Json refused(const QString &desc) { return Json{{"success", false}, {"code", 400}, {"desc", desc}}; }
std::string key(const QString &s) { return s.toStdString(); }

QString timeAgo(const QString &at) {
    const QDateTime t = QDateTime::fromString(at, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        return QString();
    const qint64 minutes = t.secsTo(SampleSupport::currentDateTime()) / 60;
    if (minutes < 1)
        return QStringLiteral("now");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m");
    if (minutes < 24 * 60)
        return QString::number(minutes / 60) + QStringLiteral("h");
    return QString::number(minutes / (24 * 60)) + QStringLiteral("d");
}

// A held message's or a report's age as its "time_ago" says it: "Just now", "12 mins ago",
// "1 hour ago", "10 days ago". Worked out when asked, so it agrees with its "created_at".
QString agoText(const QString &at) {
    const QDateTime t = QDateTime::fromString(at, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        return QString();
    const qint64 minutes = std::max<qint64>(0, t.secsTo(SampleSupport::currentDateTime()) / 60);
    const auto count = [](qint64 n, const char *unit) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(unit) + (n == 1 ? QString() : QStringLiteral("s")) +
               QStringLiteral(" ago");
    };
    if (minutes < 1)
        return QStringLiteral("Just now");
    if (minutes < 60)
        return count(minutes, "min");
    if (minutes < 24 * 60)
        return count(minutes / 60, "hour");
    return count(minutes / (24 * 60), "day");
}
Json withAgo(Json record) {
    const QString ago = agoText(text(record.value("created_at", Json())));
    if (!ago.isEmpty())
        record["time_ago"] = ago;
    return record;
}

// The stored conversations are moved forward by whole days so the newest message is from today (or
// yesterday, if its time of day is still to come), then onto school days (see moveToSchoolDays):
// the sample school's chats look current.
constexpr const char *kStampFormat = "yyyy-MM-dd HH:mm:ss";
void latestStamp(const Json &v, QDateTime &latest) {
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key() == "created_at" && it.value().is_string()) {
                const QDateTime t = QDateTime::fromString(jsonString(it.value()), QLatin1String(kStampFormat));
                if (t.isValid() && (!latest.isValid() || t > latest))
                    latest = t;
            } else {
                latestStamp(it.value(), latest);
            }
    } else if (v.is_array()) {
        for (const Json &e : v)
            latestStamp(e, latest);
    }
}
void shiftStamps(Json &v, int days) {
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            if ((it.key() == "created_at" || it.key() == "resolved_at") && it.value().is_string()) {
                const QDateTime t = QDateTime::fromString(jsonString(it.value()), QLatin1String(kStampFormat));
                if (t.isValid())
                    it.value() = t.addDays(days).toString(QLatin1String(kStampFormat)).toStdString();
            } else {
                shiftStamps(it.value(), days);
            }
    } else if (v.is_array()) {
        for (Json &e : v)
            shiftStamps(e, days);
    }
}

// The first day of the term a school day is in.
QDate termBegan(QDate schoolDay) {
    return SampleSupport::termStart(SampleSupport::schoolYear(schoolDay), SampleSupport::termUnderWay(schoolDay));
}

// A message dated on a school day: `newest`, the newest stored message moved to the present,
// becomes the last school day that has reached its time of day and comes before a Friday the
// schools are open in its week (the newest messages ask about the week's Friday: the end of
// school, sports day), and a message `n` days before it goes `n` school days before that day. A
// class chat's messages are of school hours (07:30 to 15:30); the other rooms' keep their time.
void moveToSchoolDays(Json &message, const QDateTime &newest, bool schoolHours) {
    const QDateTime t = QDateTime::fromString(text(message.value("created_at", Json())), QLatin1String(kStampFormat));
    if (!t.isValid())
        return;
    const QTime opens(7, 30), closes(15, 30);
    const auto timeOf = [&](QTime at) { return schoolHours ? std::clamp(at, opens, closes) : at; };
    const QDateTime now = SampleSupport::currentDateTime();
    const QTime newestTime = std::clamp(newest.time(), opens, closes);
    const QDate today = now.date();
    QDate last = SampleSupport::schoolDaysBefore(today, 0);
    // On a term's first day, once school has begun, the newest messages are of that morning, written
    // before now in the order and spacing they were (rather than all of last term).
    bool squeezed = false;
    if (last == today && now.time() < newestTime) {
        const QDate before = SampleSupport::schoolDaysBefore(today, 1);
        squeezed = before < termBegan(today) && now.time() > opens;
        if (!squeezed)
            last = before;
    }
    // The newest messages ask about the week's Friday; in a term's first week without a school
    // day before its Friday they stay in that week rather than go back over the break.
    const QDate reached = last;
    while (last.dayOfWeek() == 5 || !SampleSupport::isSchoolDay(last.addDays(5 - last.dayOfWeek())))
        last = SampleSupport::schoolDaysBefore(last, 1);
    if (last < termBegan(reached))
        last = reached;
    const int back = int(std::max<qint64>(0, t.date().daysTo(newest.date())));
    QTime at = t.time();
    if (squeezed && back == 0 && at > opens)
        at = std::min(now.time(), opens.addSecs(qint64(opens.secsTo(at)) * opens.secsTo(now.time()) / opens.secsTo(newestTime)));
    const QDateTime moved(SampleSupport::schoolDaysBefore(last, back), timeOf(at));
    message["created_at"] = moved.toString(QLatin1String(kStampFormat)).toStdString();
}

// The school a request is for: its "school_id", else the "SID" the gateway adds; empty for none.
QString schoolOf(const StandInRequest &r) {
    const QString school = r.field(QStringLiteral("school_id")).trimmed();
    return school.isEmpty() ? r.field(QStringLiteral("SID")).trimmed() : school;
}

// Whether `id` is named in the room's `list` ("members", "moderators"); a room without the list
// leaves it to everyone.
bool namedIn(const Json &room, const char *list, const QString &id) {
    const Json ids = room.value(list, Json());
    if (!ids.is_array())
        return true;
    for (const Json &one : ids)
        if (text(one) == id.trimmed())
            return true;
    return false;
}

// Whether a room is `schoolId`'s (a request naming no school has none) and `moderatorId` moderates it.
bool moderatedAt(const Json &room, const QString &schoolId, const QString &moderatorId) {
    if (schoolId.trimmed().isEmpty() || text(room.value("school_id", Json())) != schoolId.trimmed())
        return false;
    return namedIn(room, "moderators", moderatorId);
}

// Whether `userId` is in the room.
bool memberOf(const Json &room, const QString &userId) { return namedIn(room, "members", userId); }

std::string blockKey(const QString &room, const QString &user) { return key(room.trimmed() + QLatin1Char(':') + user.trimmed()); }

// A file name the uploads keep: its own name only, letters, digits, ".", "-" and "_".
QString safeName(const QString &name) {
    QString base = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    return base.isEmpty() ? QStringLiteral("attachment") : base;
}
} // namespace sample_chat_detail

bool SampleChat::load(const QString &fixturesDir, QString *error) {
    using namespace sample_chat_detail;
    QFile f(QDir(fixturesDir).filePath(QStringLiteral("chat/chat.json")));
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read chat/chat.json");
        return false;
    }
    try {
        const Json j = parseJson(f.readAll());
        m_rooms = j.value("rooms", Json::array());
        m_messages = j.value("messages", Json::object());
        m_unread = j.value("unread", Json::object());
        m_held = j.value("held", Json::object());
        m_reports = j.value("reports", Json::array());
        m_dnd = j.value("dnd", Json::object());
        QDateTime latest;
        latestStamp(m_messages, latest);
        latestStamp(m_held, latest);
        if (latest.isValid()) {
            const int days = int(latest.secsTo(SampleSupport::currentDateTime()) / 86400);
            for (Json *part : {&m_rooms, &m_messages, &m_held, &m_reports})
                shiftStamps(*part, days);
            // The chats are about school days and written on them (a class chat in school hours):
            // their messages (and those held for the moderators) go on the school days before the
            // last one that has reached their time, each as many school days back as it was
            // calendar days before the newest. Moved by whole days only, the staff room's team
            // list and a parent's note of an absence "tomorrow" were dated in the holidays.
            const QDateTime newest = latest.addDays(days);
            std::set<std::string> classRooms;
            for (const Json &room : m_rooms)
                if (text(room.value("room_type", Json())) == QLatin1String("class"))
                    classRooms.insert(text(room.value("room_id", Json())).toStdString());
            for (Json *part : {&m_messages, &m_held})
                for (auto room = part->begin(); room != part->end(); ++room)
                    for (Json &m : room.value())
                        if (m.is_object())
                            moveToSchoolDays(m, newest, classRooms.count(room.key()) > 0);
        }
        const Json files = j.value("files", Json::object());
        for (auto it = files.begin(); it != files.end(); ++it)
            m_files.insert(QString::fromStdString(it.key()),
                           File{QByteArray::fromStdString(it.value().value("type", "application/octet-stream")),
                                QByteArray::fromBase64(QByteArray::fromStdString(it.value().value("base64", "")))});
    } catch (const std::exception &e) {
        *error = QStringLiteral("chat/chat.json: ") + QString::fromUtf8(e.what());
        return false;
    }
    // The unread counts of the file are of the messages it holds; whatever is posted later is
    // unread for each member until they read the room.
    for (auto room = m_messages.begin(); room != m_messages.end(); ++room)
        if (room.value().is_array() && !room.value().empty())
            m_seededUpTo[room.key()] = room.value().back().value("message_id", Json(0));
    // The accounts' names, so a message is shown under its sender's name to everyone in the room.
    QFile accounts(QDir(fixturesDir).filePath(QStringLiteral("users.json")));
    if (accounts.open(QIODevice::ReadOnly)) {
        const std::optional<Json> list = tryParseJson(accounts.readAll());
        if (list && list->is_array())
            for (const Json &a : *list) {
                const Json user = a.value("user", Json::object());
                if (!user.is_object())
                    continue;
                const QString name =
                    (text(user.value("Name", Json())) + QLatin1Char(' ') + text(user.value("Surname", Json()))).trimmed();
                if (!name.isEmpty())
                    m_names.insert(text(user.value("ID", Json())), name);
            }
    }
    // The schools' teachers, to name a chat with a class teacher after them.
    QFile classroom(QDir(fixturesDir).filePath(QStringLiteral("classroom/classroom.json")));
    if (classroom.open(QIODevice::ReadOnly)) {
        try {
            const Json schools = parseJson(classroom.readAll()).value("schools", Json::object());
            for (auto school = schools.begin(); school != schools.end(); ++school)
                for (const Json &t : school.value().value("teachers", Json::array()))
                    m_teachers.insert(QString::fromStdString(school.key()) + QLatin1Char(':') + text(t.value("ID", Json())),
                                      (text(t.value("Title", Json())) + QLatin1Char(' ') + text(t.value("Name", Json())) +
                                       QLatin1Char(' ') + text(t.value("Surname", Json())))
                                          .trimmed());
        } catch (const std::exception &) {
            m_teachers.clear(); // the chats then name the teacher plainly
        }
    }
    return true;
}

// The rooms the user is in ("members"; a room without the list is everyone's), moderated by
// those its "moderators" name: a parent does not see the staff room, nor moderate the class chat.
// The rooms of the school asked for only; none when no school is named.
Json SampleChat::roomsFor(const QString &userId, const QString &schoolId) const {
    using namespace sample_chat_detail;
    const auto lists = [&userId](const Json &room, const char *name) {
        const Json &ids = room.contains(name) ? room[name] : Json();
        if (!ids.is_array())
            return std::optional<bool>();
        for (const Json &id : ids)
            if (text(id) == userId.trimmed())
                return std::optional<bool>(true);
        return std::optional<bool>(false);
    };
    Json out = Json::array();
    for (Json room : m_rooms) {
        if (lists(room, "members") == std::optional<bool>(false))
            continue;
        if (schoolId.trimmed().isEmpty() || text(room.value("school_id", Json())) != schoolId.trimmed())
            continue;
        if (const auto moderates = lists(room, "moderators"))
            room["is_moderator"] = *moderates;
        // A direct chat is titled for whoever reads it, after the other one in it.
        if (room.contains("names") && room["names"].contains(key(userId.trimmed())))
            room["room_name"] = (QStringLiteral("You ↔ ") + text(room["names"][key(userId.trimmed())])).toStdString();
        room.erase("members");
        room.erase("moderators");
        room.erase("direct");
        room.erase("names");
        const std::string id = key(text(room["room_id"]));
        const Json &list = m_messages.contains(id) ? m_messages[id] : Json::array();
        const int unread = unreadFor(id, userId.trimmed());
        room["unread_count"] = unread;
        room["has_unread"] = unread > 0;
        const Json &held = m_held.contains(id) ? m_held[id] : Json::array();
        room["pending_moderation_count"] = int(held.size());
        if (!list.empty()) {
            const Json &last = list.back();
            room["last_message"] = Json{{"message_id", last["message_id"]},
                                        {"message_text", last["message_text"]},
                                        {"sender_id", last["sender_id"]},
                                        {"sender_name", last["sender_name"]},
                                        {"created_at", last["created_at"]},
                                        {"time_ago", timeAgo(text(last["created_at"]))}};
        }
        out.push_back(room);
    }
    return out;
}

// The messages of a room `userId` has not read: the file's count and those posted by others since,
// until the user reads the room, and then those posted by others after it.
int SampleChat::unreadFor(const std::string &roomId, const QString &userId) const {
    using SampleSupport::text;
    const Json &list = m_messages.contains(roomId) ? m_messages[roomId] : Json::array();
    const Json &read = m_readUpTo.contains(roomId) ? m_readUpTo[roomId] : Json::object();
    const bool hasRead = read.contains(userId.toStdString());
    const qint64 from = hasRead ? read[userId.toStdString()].get<qint64>() : m_seededUpTo.value(roomId, Json(0)).get<qint64>();
    int unread = hasRead ? 0 : m_unread.value(roomId, 0);
    for (const Json &m : list)
        if (m.value("message_id", Json(0)).get<qint64>() > from && text(m.value("sender_id", Json())) != userId)
            ++unread;
    return unread;
}

// Why `userId` may not read or post in the room, or nothing when they may: a room the school has
// not got is refused, not read as empty, and so is a room the user is not a member of. A room
// without a member list (a class chat opened from its class) is its school's members'.
std::optional<QString> SampleChat::refusalFor(const QString &roomId, const QString &userId) const {
    using namespace sample_chat_detail;
    for (const Json &room : m_rooms)
        if (text(room.value("room_id", Json())) == roomId.trimmed()) {
            const bool member = memberOf(room, userId) && SampleSupport::belongsTo(m_roleHeld, userId, text(room.value("school_id", Json())));
            return member ? std::nullopt : std::optional<QString>(QStringLiteral("You are not a member of this room"));
        }
    return QStringLiteral("Unknown room");
}

QString SampleChat::poster(const StandInRequest &r, QString *refusal) const {
    const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
    if (user.isEmpty())
        *refusal = QStringLiteral("Please sign in again");
    return user;
}

StandInReply SampleChat::messages(const StandInRequest &r) {
    using namespace sample_chat_detail;
    QString why;
    const QString reader = poster(r, &why);
    if (reader.isEmpty())
        return StandInReply::json(refused(why));
    if (const auto refusal = refusalFor(r.field(QStringLiteral("room_id")), reader))
        return StandInReply::json(refused(*refusal));
    const std::string room = key(r.field(QStringLiteral("room_id")));
    const Json &all = m_messages.contains(room) ? m_messages[room] : Json::array();
    const qint64 since = r.field(QStringLiteral("since_message_id")).toLongLong();
    const qint64 before = r.field(QStringLiteral("before_message_id")).toLongLong();
    const int limit = std::max(1, r.field(QStringLiteral("limit")).toInt());
    Json out = Json::array();
    for (auto it = all.rbegin(); it != all.rend() && int(out.size()) < limit; ++it) {
        const qint64 id = (*it)["message_id"].get<qint64>();
        if (since && id <= since)
            break;
        if (before && id >= before)
            continue;
        out.push_back(*it);
    }
    // Read up to the newest message by this reader only: the others' counts stay.
    if (!before && !all.empty())
        m_readUpTo[room][reader.toStdString()] = all.back()["message_id"];
    return StandInReply::json(ok(Json{{"messages", out}, {"unread_count", 0}}));
}

StandInReply SampleChat::send(const StandInRequest &r) {
    using namespace sample_chat_detail;
    const std::string room = key(r.field(QStringLiteral("room_id")));
    QString why;
    const QString sender = poster(r, &why);
    if (sender.isEmpty())
        return StandInReply::json(refused(why));
    if (const auto refusal = refusalFor(r.field(QStringLiteral("room_id")), sender))
        return StandInReply::json(refused(*refusal));
    if (m_blocks.contains(blockKey(r.field(QStringLiteral("room_id")), sender)))
        return StandInReply::json(refused(QStringLiteral("You are blocked from posting in this room")));
    const qint64 id = ++m_nextId;
    Json m{{"message_id", id},
           {"sender_id", sender.toInt()},
           {"sender_name", m_names.value(sender, QStringLiteral("You"))},
           {"sender_type", r.field(QStringLiteral("sender_type"))},
           {"message_text", r.field(QStringLiteral("message_text"))},
           {"has_attachment", r.hasField(QStringLiteral("attachment_data"))},
           {"moderation_status", "approved"},
           {"is_edited", false},
           {"created_at", now()}};
    if (r.hasField(QStringLiteral("attachment_data"))) {
        m["attachment_url"] = r.field(QStringLiteral("attachment_data"));
        m["attachment_type"] = r.field(QStringLiteral("attachment_type"));
        m["attachment_name"] = r.field(QStringLiteral("attachment_name"));
    }
    if (!m_names.contains(sender))
        for (const Json &known : m_messages[room])
            if (text(known["sender_id"]) == sender)
                m["sender_name"] = known["sender_name"];
    m_messages[room].push_back(m);
    return StandInReply::json(ok(Json{{"message_id", id}, {"moderation_status", "approved"}, {"attachment_url", m.value("attachment_url", Json())}}));
}

StandInReply SampleChat::upload(const StandInRequest &r) {
    using namespace sample_chat_detail;
    // A file goes into a room as a post does: by a signed-in member of the room.
    QString why;
    const QString user = poster(r, &why);
    if (user.isEmpty())
        return StandInReply::json(refused(why));
    if (const auto refusal = refusalFor(r.field(QStringLiteral("room_id")), user))
        return StandInReply::json(refused(*refusal));
    const QByteArray bytes = QByteArray::fromBase64(r.field(QStringLiteral("file_data")).toLatin1());
    if (bytes.isEmpty())
        return StandInReply::json(refused(QStringLiteral("No file data")));
    if (bytes.size() > 10485760)
        return StandInReply::json(refused(QStringLiteral("File too large")));
    const QString path = QStringLiteral("chat/") + QString::number(r.field(QStringLiteral("room_id")).toInt()) + QLatin1Char('/') +
                         QString::number(++m_nextId) + QLatin1Char('-') + safeName(r.field(QStringLiteral("file_name")));
    const QString ext = r.field(QStringLiteral("file_extension")).toLower();
    const QByteArray type = ext == QLatin1String("pdf") ? "application/pdf"
                            : (ext == QLatin1String("png") || ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ||
                               ext == QLatin1String("gif"))
                                ? QByteArray("image/") + (ext == QLatin1String("jpg") ? QByteArray("jpeg") : ext.toLatin1())
                                : "application/octet-stream";
    m_files.insert(path, File{type, bytes});
    return StandInReply::json(ok(Json{{"data", {{"success", true}, {"file_url", path}}}}));
}

std::optional<Json> SampleChat::classRoom(const QString &sid, const QString &classId) const {
    using SampleSupport::text;
    for (const Json &room : m_rooms)
        if (text(room.value("room_type", Json())) == QLatin1String("class") && text(room.value("class_id", Json())) == classId.trimmed() &&
            text(room.value("school_id", Json())) == sid)
            return Json{{"room_id", room["room_id"]}, {"room_name", room.value("room_name", Json())}};
    return std::nullopt;
}

std::optional<StandInReply> SampleChat::answer(const StandInRequest &r) {
    using namespace sample_chat_detail;
    const QString a = r.action;
    if (r.path.startsWith(QLatin1String("/api/uploads/"))) {
        const auto it = m_files.constFind(r.path.mid(13));
        if (it == m_files.constEnd())
            return SampleSupport::notFound("Not found");
        StandInReply reply;
        reply.body = it->bytes;
        reply.contentType = it->type;
        return reply;
    }
    if (!a.startsWith(QLatin1String("chat_")))
        return std::nullopt;
    if (a == QLatin1String("chat_getRooms")) {
        QString why;
        const QString user = poster(r, &why);
        if (user.isEmpty())
            return StandInReply::json(refused(why));
        // A school's rooms are listed to its members only, each their own.
        if (!SampleSupport::belongsTo(m_roleHeld, user, schoolOf(r)))
            return StandInReply::json(refused(QStringLiteral("Only the school's members can read its chats")));
        return StandInReply::json(ok(Json{{"rooms", roomsFor(user, schoolOf(r))}}));
    }
    if (a == QLatin1String("chat_getMessages"))
        return messages(r);
    if (a == QLatin1String("chat_sendMessage"))
        return send(r);
    if (a == QLatin1String("chat_uploadAttachment"))
        return upload(r);
    if (a == QLatin1String("chat_getPendingMessages")) {
        // The held messages are for the signed-in user's rooms as their moderator.
        QString why;
        const QString moderator = poster(r, &why);
        if (moderator.isEmpty())
            return StandInReply::json(refused(why));
        if (r.hasField(QStringLiteral("teacher_id"))) {
            const std::string room = key(r.field(QStringLiteral("room_id")));
            const auto known = std::find_if(m_rooms.begin(), m_rooms.end(), [&room](const Json &k) { return key(text(k["room_id"])) == room; });
            if (known == m_rooms.end() || !moderatedAt(*known, schoolOf(r), moderator))
                return StandInReply::json(refused(QStringLiteral("You do not moderate this room")));
            Json held = Json::array();
            for (const Json &h : m_held.value(room, Json::array()))
                held.push_back(withAgo(h));
            return StandInReply::json(ok(Json{{"pending_messages", held}}));
        }
        // The queue of the rooms the moderator moderates at the school asked for.
        Json queue = Json::array(), stats = Json::array();
        for (const Json &room : m_rooms) {
            if (!moderatedAt(room, schoolOf(r), moderator))
                continue;
            const std::string id = key(text(room["room_id"]));
            const Json held = m_held.value(id, Json::array());
            if (held.empty())
                continue;
            int oldest = 0;
            for (const Json &h : held) {
                const QDateTime at = QDateTime::fromString(text(h["created_at"]), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                const int minutes = at.isValid() ? int(std::max<qint64>(0, at.secsTo(SampleSupport::currentDateTime()) / 60)) : 0;
                oldest = std::max(oldest, minutes);
                if (r.hasField(QStringLiteral("room_id")) && r.field(QStringLiteral("room_id")) != QString::fromStdString(id))
                    continue;
                const Json media = h.value("media_url", Json());
                queue.push_back(Json{{"message_id", h["pending_id"]},
                                     {"room_id", room["room_id"]},
                                     {"room_name", room["room_name"]},
                                     {"class_id", room.value("class_id", Json())},
                                     {"sender_id", h["sender_id"]},
                                     {"sender_name", h["sender_name"]},
                                     {"message_text", h["message_text"]},
                                     {"has_attachment", !media.is_null()},
                                     {"attachment_url", media},
                                     {"attachment_type", h.value("media_type", Json())},
                                     {"attachment_name", media.is_null() ? Json() : Json(text(media).section(QLatin1Char('/'), -1))},
                                     {"created_at", h["created_at"]},
                                     {"waiting_time_minutes", minutes}});
            }
            stats.push_back(Json{{"room_id", room["room_id"]},
                                 {"room_name", room["room_name"]},
                                 {"pending_count", int(held.size())},
                                 {"oldest_pending_minutes", oldest}});
        }
        return StandInReply::json(ok(Json{{"pending_messages", queue}, {"room_stats", stats}, {"total_pending", int(queue.size())}}));
    }
    if (a == QLatin1String("chat_submitPendingMessage")) {
        QString why;
        const QString sender = poster(r, &why);
        if (sender.isEmpty())
            return StandInReply::json(refused(why));
        if (const auto refusal = refusalFor(r.field(QStringLiteral("room_id")), sender))
            return StandInReply::json(refused(*refusal));
        if (m_blocks.contains(blockKey(r.field(QStringLiteral("room_id")), sender)))
            return StandInReply::json(refused(QStringLiteral("You are blocked from posting in this room")));
        const std::string room = key(r.field(QStringLiteral("room_id")));
        const qint64 id = ++m_nextId;
        m_held[room].push_back(Json{{"pending_id", id},
                                    {"sender_id", sender.toInt()},
                                    {"sender_name", m_names.value(sender, r.field(QStringLiteral("sender_name")))},
                                    {"sender_role", r.field(QStringLiteral("sender_role"))},
                                    {"message_text", r.field(QStringLiteral("message_text"))},
                                    {"status", "pending"},
                                    {"created_at", now()},
                                    {"time_ago", "Just now"}});
        return StandInReply::json(ok(Json{{"data", {{"success", true}, {"pending_id", id}}}}));
    }
    if (a == QLatin1String("chat_moderateMessage")) {
        // Two forms: a held message of a room ("pending_id") or the moderator's queue ("message_id").
        const QString id = r.hasField(QStringLiteral("pending_id")) ? r.field(QStringLiteral("pending_id"))
                                                                     : r.field(QStringLiteral("message_id"));
        const QString action = r.field(QStringLiteral("action"));
        // Decided only by a moderator of the message's room, at the room's school: the signed-in one.
        QString why;
        const QString decider = poster(r, &why);
        if (decider.isEmpty())
            return StandInReply::json(refused(why));
        const QString school = schoolOf(r);
        for (auto entry = m_held.begin(); entry != m_held.end(); ++entry) {
            const std::string room = entry.key();
            Json &held = entry.value();
            for (size_t i = 0; i < held.size(); ++i) {
                if (text(held[i]["pending_id"]) != id)
                    continue;
                const auto known = std::find_if(m_rooms.begin(), m_rooms.end(),
                                                [&room](const Json &k) { return key(text(k["room_id"])) == room; });
                if (known == m_rooms.end() || !moderatedAt(*known, school, decider))
                    return StandInReply::json(refused(QStringLiteral("You do not moderate this room")));
                const Json h = held[i];
                held.erase(i);
                if (action == QLatin1String("allow") || action == QLatin1String("approve")) {
                    m_messages[room].push_back(Json{{"message_id", ++m_nextId},
                                                    {"sender_id", h["sender_id"]},
                                                    {"sender_name", h["sender_name"]},
                                                    {"sender_type", h.value("sender_role", "parent") == "learner" ? "parent" : h.value("sender_role", "parent")},
                                                    {"message_text", h["message_text"]},
                                                    {"moderation_status", "approved"},
                                                    {"created_at", now()}});
                } else if (action == QLatin1String("report")) {
                    Json roomName = "Unknown Room", school = r.field(QStringLiteral("school_id")).toInt();
                    for (const Json &known : m_rooms)
                        if (key(text(known["room_id"])) == room) {
                            roomName = known.value("room_name", roomName);
                            school = known.value("school_id", school);
                        }
                    const qint64 reportId = ++m_nextId;
                    // Reported is blocked: the sender posts nothing more in the room until an
                    // administrator resolves the report with "unblock".
                    m_blocks[blockKey(QString::fromStdString(room), text(h["sender_id"]))] =
                        Json{{"block_id", ++m_nextId},
                             {"blocked_user_name", h["sender_name"]},
                             {"blocked_reason", r.field(QStringLiteral("report_reason"))},
                             {"blocked_at", now()},
                             {"report_id", reportId}};
                    m_reports.push_back(Json{{"report_id", reportId},
                                             {"room_id", std::stoi(room)},
                                             {"room_name", roomName},
                                             {"pending_message_id", h["pending_id"]},
                                             {"reported_user_id", h["sender_id"]},
                                             {"reported_user_name", h["sender_name"]},
                                             {"reported_user_role", h.value("sender_role", "parent")},
                                             {"reported_by", decider.toInt()},
                                             {"reported_by_name", m_names.value(decider, r.field(QStringLiteral("teacher_name")))},
                                             {"report_reason", r.field(QStringLiteral("report_reason"))},
                                             {"message_text", h["message_text"]},
                                             {"status", "pending"},
                                             {"created_at", now()},
                                             {"school_id", school},
                                             {"time_ago", "Just now"}});
                }
                return StandInReply::json(ok(Json{{"message", "Done"}}));
            }
        }
        return StandInReply::json(refused(QStringLiteral("This message was already decided")));
    }
    if (a == QLatin1String("chat_createPrivateChat")) {
        QString why;
        const QString teacher = poster(r, &why);
        if (teacher.isEmpty())
            return StandInReply::json(refused(why));
        // A held message answered privately leaves its room's queue: only its moderator, at the
        // room's school, takes it from there (and opens the chat for it).
        const QString pending = r.field(QStringLiteral("pending_id")).trimmed();
        for (auto entry = m_held.begin(); entry != m_held.end(); ++entry) {
            Json &held = entry.value();
            for (size_t i = 0; i < held.size(); ++i)
                if (text(held[i]["pending_id"]) == pending) {
                    const std::string room = entry.key();
                    const auto known = std::find_if(m_rooms.begin(), m_rooms.end(),
                                                    [&room](const Json &k) { return key(text(k["room_id"])) == room; });
                    if (known == m_rooms.end() || !moderatedAt(*known, schoolOf(r), teacher))
                        return StandInReply::json(refused(QStringLiteral("You do not moderate this room")));
                    held.erase(i);
                    break;
                }
        }
        const int id = int(++m_nextId);
        // The two people of the private chat only: not every account's.
        m_rooms.push_back(Json{{"room_id", id},
                               {"room_name", r.field(QStringLiteral("teacher_name")) + QStringLiteral(" ↔ ") +
                                                 r.field(QStringLiteral("other_user_name"))},
                               {"room_type", "private"},
                               {"school_id", r.field(QStringLiteral("school_id")).toInt()},
                               {"is_private", true},
                               {"created_at", now()},
                               {"members", Json::array({teacher,
                                                        r.field(QStringLiteral("other_user_id")).trimmed()})},
                               {"moderators", Json::array()}});
        m_messages[std::to_string(id)] = Json::array();
        return StandInReply::json(ok(Json{{"room_id", id}, {"message", "Private chat created"}}));
    }
    if (a == QLatin1String("chat_checkIfBlocked")) {
        // The signed-in user's own block (with who blocked them and why), not any user's it names.
        QString why;
        const QString user = poster(r, &why);
        if (user.isEmpty())
            return StandInReply::json(refused(why));
        const std::string k = blockKey(r.field(QStringLiteral("room_id")), user);
        if (m_blocks.contains(k))
            return StandInReply::json(ok(Json{{"is_blocked", true}, {"block_details", m_blocks[k]}}));
        return StandInReply::json(ok(Json{{"is_blocked", false}}));
    }
    if (a == QLatin1String("chat_reportMessage")) {
        // Filed for the school's administrators under the message's room, as a held message's report
        // is: by the signed-in user, a member of the room.
        QString why;
        const QString by = poster(r, &why);
        if (by.isEmpty())
            return StandInReply::json(refused(why));
        const qint64 reportId = ++m_nextId;
        for (auto entry = m_messages.begin(); entry != m_messages.end(); ++entry)
            for (const Json &m : entry.value()) {
                if (text(m.value("message_id", Json())) != r.field(QStringLiteral("message_id")).trimmed())
                    continue;
                if (const auto refusal = refusalFor(QString::fromStdString(entry.key()), by))
                    return StandInReply::json(refused(*refusal));
                Json roomName = "Unknown Room", school = r.field(QStringLiteral("school_id")).toInt();
                for (const Json &known : m_rooms)
                    if (key(text(known["room_id"])) == entry.key()) {
                        roomName = known.value("room_name", roomName);
                        school = known.value("school_id", school);
                    }
                m_reports.push_back(Json{{"report_id", reportId},
                                         {"room_id", std::stoi(entry.key())},
                                         {"room_name", roomName},
                                         {"reported_user_id", m.value("sender_id", Json(0))},
                                         {"reported_user_name", m.value("sender_name", Json(""))},
                                         {"reported_user_role", m.value("sender_type", Json("parent"))},
                                         {"reported_by", by.toInt()},
                                         {"reported_by_name", m_names.value(by)},
                                         {"report_reason", r.field(QStringLiteral("report_reason"))},
                                         {"message_text", m.value("message_text", Json(""))},
                                         {"status", "pending"},
                                         {"created_at", now()},
                                         {"school_id", school},
                                         {"time_ago", "Just now"}});
                return StandInReply::json(ok(Json{{"report_id", reportId}}));
            }
        return StandInReply::json(refused(QStringLiteral("Unknown message")));
    }
    if (a == QLatin1String("chat_getReports")) {
        // The school's reports (who was reported for what, by whom) are for its administrators.
        QString why;
        const QString admin = poster(r, &why);
        if (admin.isEmpty())
            return StandInReply::json(refused(why));
        if (!m_roleHeld || !m_roleHeld(admin, schoolOf(r), QStringLiteral("1")))
            return StandInReply::json(refused(QStringLiteral("Only the school's administrators can read its reports")));
        const QString status = r.field(QStringLiteral("status"));
        Json out = Json::array();
        for (const Json &rep : m_reports) {
            // The school's own reports only (none for a request naming no school).
            if (schoolOf(r).isEmpty() || text(rep.value("school_id", Json())) != schoolOf(r))
                continue;
            const QString s = text(rep["status"]);
            if (status == QLatin1String("all") || s == status || (status == QLatin1String("resolved") && s == QLatin1String("dismissed")))
                out.push_back(withAgo(rep));
        }
        return StandInReply::json(ok(Json{{"reports", out}}));
    }
    if (a == QLatin1String("chat_resolveReport")) {
        QString why;
        const QString admin = poster(r, &why);
        if (admin.isEmpty())
            return StandInReply::json(refused(why));
        for (Json &rep : m_reports)
            if (text(rep["report_id"]) == r.field(QStringLiteral("report_id"))) {
                // Decided by an administrator of the report's school, the signed-in one.
                if (!m_roleHeld || !m_roleHeld(admin, text(rep.value("school_id", Json())), QStringLiteral("1")))
                    return StandInReply::json(refused(QStringLiteral("Only the school's administrators can resolve reports")));
                rep["status"] = r.field(QStringLiteral("action")) == QLatin1String("dismiss") ? "dismissed" : "resolved";
                rep["resolution_notes"] = r.field(QStringLiteral("resolution_notes"));
                rep["resolved_at"] = now();
                if (r.field(QStringLiteral("unblock_user")) == QLatin1String("true"))
                    m_blocks.erase(blockKey(text(rep["room_id"]), text(rep["reported_user_id"])));
                return StandInReply::json(ok(Json{{"data", {{"success", true}}}}));
            }
        return StandInReply::json(refused(QStringLiteral("Unknown report")));
    }
    if (a == QLatin1String("chat_getDNDSettings") || a == QLatin1String("chat_updateDNDSettings")) {
        // Quiet hours are the signed-in user's own, at the school asked for.
        QString why;
        const QString user = poster(r, &why);
        if (user.isEmpty())
            return StandInReply::json(refused(why));
        const std::string k = key(user + QLatin1Char(':') + schoolOf(r));
        if (a == QLatin1String("chat_getDNDSettings"))
            return StandInReply::json(ok(Json{{"data", m_dnd.value(k, Json())}, {"message", m_dnd.contains(k) ? "Found" : "No settings yet"}}));
        Json days = Json::array();
        for (const QString &d : r.field(QStringLiteral("dnd_days")).remove(QLatin1Char('[')).remove(QLatin1Char(']')).split(QLatin1Char(','), Qt::SkipEmptyParts))
            days.push_back(d.trimmed().toInt());
        Json s{{"id", m_dnd.contains(k) ? m_dnd[k].value("id", Json(1)) : Json(int(++m_nextId))},
               {"user_id", user.toInt()},
               {"school_id", schoolOf(r).toInt()},
               {"dnd_start_time", r.field(QStringLiteral("dnd_start_time"))},
               {"dnd_end_time", r.field(QStringLiteral("dnd_end_time"))},
               {"enabled", r.field(QStringLiteral("enabled")) == QLatin1String("1")}};
        if (!days.empty())
            s["dnd_days"] = days;
        m_dnd[k] = s;
        return StandInReply::json(ok(Json{{"message", "Saved"}}));
    }
    if (a == QLatin1String("chat_getOrCreateClassRoom")) {
        // Opened from the class's page by its teacher, or by an administrator of the school, in a
        // session; a class the school has not got has no chat.
        QString why;
        const QString user = poster(r, &why);
        if (user.isEmpty())
            return StandInReply::json(refused(why));
        const std::optional<QString> teacher = m_classTeacher ? m_classTeacher(schoolOf(r), r.field(QStringLiteral("class_id"))) : std::nullopt;
        if (!teacher)
            return StandInReply::json(refused(QStringLiteral("Unknown class")));
        if (*teacher != user && !SampleSupport::holdsAnyRole(m_roleHeld, user, schoolOf(r), {"1"}))
            return StandInReply::json(refused(QStringLiteral("Only the class's teacher and the school's administrators can open its chat")));
        for (const Json &room : m_rooms)
            if (text(room.value("class_id", Json())) == r.field(QStringLiteral("class_id")).trimmed() &&
                text(room.value("school_id", Json())) == schoolOf(r))
                return StandInReply::json(ok(Json{{"room_id", room["room_id"]}, {"room_existed", true}}));
        const int id = int(++m_nextId);
        // Moderated by the class's teacher (and the administrator who opened it): a room without
        // the list is moderated by everyone who reads it, the class's parents and learners too.
        Json moderators = Json::array();
        if (!teacher->isEmpty())
            moderators.push_back(*teacher);
        if (user != *teacher)
            moderators.push_back(user);
        // Named after the class, as the school's other class chats are ("Grade 6A Class Chat").
        const QString klas = m_className ? m_className(schoolOf(r), r.field(QStringLiteral("class_id"))) : QString();
        m_rooms.push_back(Json{{"room_id", id},
                               {"room_name", klas.isEmpty() ? QStringLiteral("Class ") + r.field(QStringLiteral("class_id")) + QStringLiteral(" Chat")
                                                            : QStringLiteral("Grade ") + klas + QStringLiteral(" Class Chat")},
                               {"room_type", "class"},
                               {"school_id", r.field(QStringLiteral("school_id")).toInt()},
                               {"class_id", r.field(QStringLiteral("class_id"))},
                               {"moderators", moderators},
                               {"requires_moderation", true},
                               {"created_at", now()}});
        m_messages[std::to_string(id)] = Json::array();
        return StandInReply::json(ok(Json{{"room_id", id}, {"room_existed", false}}));
    }
    if (a == QLatin1String("chat_createDirectChat")) {
        // One room per participant ("user_id": a learner's account the teacher opens it with from
        // the class, or the signed-in user's own) and teacher, both of them members. Its name is
        // each one's own, "You ↔ " and the other one: the teacher who opened it read their own
        // name as the chat's title.
        QString why;
        const QString user = poster(r, &why);
        if (user.isEmpty())
            return StandInReply::json(refused(why));
        const QString named = r.field(QStringLiteral("user_id")).trimmed();
        const QString participant = named.isEmpty() || named == QLatin1String("0") ? user : named;
        Json members = Json::array({user});
        if (participant != user)
            members.push_back(participant);
        // A parent's own chat is with a class teacher of one of their children at that school, and
        // holds that teacher too: a room of the parent alone was never read by the teacher.
        QString teacherAccount;
        if (participant == user) {
            const std::optional<QString> teacher =
                m_familyTeacher ? m_familyTeacher(user, schoolOf(r), r.field(QStringLiteral("teacher_id"))) : std::nullopt;
            if (!teacher)
                return StandInReply::json(refused(QStringLiteral("This teacher is not the class teacher of any of your children at this school")));
            if (teacher->isEmpty())
                return StandInReply::json(refused(QStringLiteral("This teacher cannot be reached by chat yet")));
            teacherAccount = *teacher;
            if (teacherAccount != user)
                members.push_back(teacherAccount);
        }
        const QString pair = r.field(QStringLiteral("school_id")) + QLatin1Char(':') + r.field(QStringLiteral("teacher_id"));
        const QString direct = participant + QLatin1Char('>') + pair;
        for (const Json &room : m_rooms)
            if (text(room.value("direct", Json())) == direct) {
                const Json names = room.value("names", Json::object());
                const Json name = names.contains(key(user)) ? Json((QStringLiteral("You ↔ ") + text(names[key(user)])).toStdString())
                                                            : room["room_name"];
                return StandInReply::json(
                    ok(Json{{"message", "Chat ready"}, {"data", {{"room_id", room["room_id"]}, {"room_name", name}, {"is_new", false}}}}));
            }
        const int id = int(++m_nextId);
        const QString teacherName = m_teachers.value(pair, QStringLiteral("Class Teacher"));
        Json names{{key(user), teacherName.toStdString()}};
        if (participant != user) {
            names[key(user)] = m_names.value(participant, QStringLiteral("Learner")).toStdString();
            names[key(participant)] = teacherName.toStdString();
        } else if (teacherAccount != user) {
            names[key(teacherAccount)] = m_names.value(user, QStringLiteral("Parent")).toStdString();
        }
        const QString name = QStringLiteral("You ↔ ") + text(names[key(user)]);
        m_rooms.push_back(Json{{"room_id", id},
                               {"room_name", name},
                               {"names", names},
                               {"room_type", "private"},
                               {"school_id", r.field(QStringLiteral("school_id")).toInt()},
                               {"is_private", true},
                               {"created_at", now()},
                               {"members", members},
                               {"direct", direct}});
        m_messages[std::to_string(id)] = Json::array();
        return StandInReply::json(ok(Json{{"message", "Chat ready"}, {"data", {{"room_id", id}, {"room_name", name}, {"is_new", true}}}}));
    }
    if (a == QLatin1String("chat_mergeDuplicateRooms")) {
        // The signed-in user's own chats at a school they belong to (a parent's with a class
        // teacher); the sample school keeps none twice.
        QString why;
        const QString user = poster(r, &why);
        if (user.isEmpty())
            return StandInReply::json(refused(why));
        if (!SampleSupport::belongsTo(m_roleHeld, user, schoolOf(r)))
            return StandInReply::json(refused(QStringLiteral("Only the school's members can merge their chats")));
        return StandInReply::json(ok(Json{{"data", {{"duplicate_groups_found", 0}, {"rooms_merged", 0}}}, {"debug", Json::array()}}));
    }
    return std::nullopt;
}
