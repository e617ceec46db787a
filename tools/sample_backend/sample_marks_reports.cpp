#include "sample_marks_reports.h"

#include <algorithm>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include "sample_marks.h"
#include "sample_support.h"
#include "stand_in_backend.h"

namespace sample_marks_reports_detail {
using SampleSupport::refusedWithMessage;
using SampleSupport::text;
constexpr const char *kPrimaryMark = "_primary"; // an audit entry of the primary school (never sent)
constexpr const char *kSeat = "_seat"; // a seeded audit entry's place among the school's learners (never sent)
constexpr const char *kSchool = "_sid"; // the school of an audit entry made in the run (never sent)
constexpr const char *kUser = "_uid";   // the signed-in user who made it (never sent)
// The high school, whose records are the seed's own (the primary school's are its "primary" block).
QString highSchoolOf(const Json &seed) {
    const QString sid = text(seed.value("sid", Json()));
    return sid.isEmpty() ? QStringLiteral("501") : sid;
}
Json ok(Json data) { return Json{{"success", true}, {"code", 200}, {"desc", ""}, {"data", std::move(data)}}; }
// A list of the seed, or an empty one.
const Json &memberOf(const Json &object, const char *key) {
    static const Json none = Json::array();
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? *it : none;
}
uint seed(const QString &key) { return qHash(key) * 2654435761u; }

// A one-page A4 PDF with the given lines (ASCII).
QByteArray pdf(const QStringList &lines) {
    auto escape = [](QString s) {
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('('), QStringLiteral("\\(")).replace(QLatin1Char(')'), QStringLiteral("\\)"));
        return s.toLatin1();
    };
    QByteArray content = "BT /F1 20 Tf 60 770 Td (" + escape(lines.value(0)) + ") Tj /F1 12 Tf";
    for (int i = 1; i < lines.size(); ++i)
        content += " 0 -22 Td (" + escape(lines[i]) + ") Tj";
    content += " ET";
    return SampleSupport::onePagePdf(content, "0 0 595 842");
}

// A mark's symbol on the seven-point scale (7: 80% and more, 1: under 30%).
const char *symbolOf(double percent) {
    static const char *symbols[] = {"1", "1", "1", "2", "3", "4", "5", "6", "7"};
    return symbols[std::clamp(int(percent) / 10, 0, 8)];
}

// The made-up mark of a learner's subject in a term ("Term1") of a grade ("4"), the same on
// every page that shows it: whether the subject is marked once the term has begun, and its
// percentage.
std::pair<bool, double> madeUpMark(const QString &grade, const QString &term, const QString &fullName, const QString &subjectId) {
    const uint h = seed(grade + term + fullName + subjectId);
    return {h % 11 != 0, 28 + int(h % 680) / 10.0};
}

// A learner's mark in a subject and term ("Term1") of a grade, the same in the analytics and on
// the report card: that of the marks held for the subject's tasks when the grade has tasks set up
// for it in the term (`held`, a SampleMarks::heldMarks row), else the made-up one, which is there
// once the term has ended (while it is under way, now and then not yet).
std::pair<bool, double> markOf(const Json *held, const QString &grade, const QString &term, const QString &fullName,
                               const QString &subjectId, bool begun, bool ended) {
    if (held)
        return {held->value("tasks", 0) > 0, std::round(held->value("percent", 0.0) * 10.0) / 10.0};
    const auto [markedUp, madeUp] = madeUpMark(grade, term, fullName, subjectId);
    return {begun && (ended || markedUp), madeUp};
}

// Whether term `term` (1 to 4) of school year `year` has ended by today; no year is the one under way.
bool termEnded(int year, int term) {
    const QDate today = SampleSupport::today();
    return SampleSupport::termsEnded(year > 0 ? year : SampleSupport::schoolYear(today), today) >= term;
}

// The held marks' rows (SampleMarks::heldMarks) by learner, subject and term; they stay `rows`'.
QHash<QString, const Json *> heldByKey(const SampleMarks::Rows &rows) {
    QHash<QString, const Json *> out;
    if (!rows || !rows->is_array())
        return out;
    for (const Json &row : *rows)
        out.insert(text(row.value("learner_id", Json())) + QLatin1Char('/') + text(row.value("subject_id", Json())) + QLatin1Char('/') +
                       text(row.value("term", Json())),
                   &row);
    return out;
}

// A learner's card of `year` as it stands on `today`: the terms that have ended are released (the
// seed's own, and after them terms made from its last released one), the others listed without
// marks; a year none of whose terms has ended has no card yet.
Json cardOfYear(Json card, int year, QDate today) {
    const int schoolYear = SampleSupport::schoolYear(today);
    const int ended = year < schoolYear ? 4 : year == schoolYear ? SampleSupport::termsEnded(year, today) : 0;
    Json seeded = card.value("terms", Json::array());
    Json terms = Json::array();
    if (ended > 0) {
        const Json *last = nullptr;
        for (const Json &t : seeded)
            if (t.value("released", false) && !t.value("subjects", Json::array()).empty())
                last = &t;
        for (int n = 1; n <= 4; ++n) {
            const std::string name = "Term " + std::to_string(n);
            const Json *own = nullptr;
            for (const Json &t : seeded)
                if (t.value("term", 0) == n && t.value("released", false) && !t.value("subjects", Json::array()).empty())
                    own = &t;
            if (n > ended || (!own && !last)) {
                terms.push_back(Json{{"name", name}, {"term", n}, {"released", false}, {"subjects", Json::array()}});
            } else if (own) {
                terms.push_back(*own);
            } else {
                // A later term of the year: the last released term's subjects a few points apart.
                Json t{{"name", name}, {"term", n}, {"released", true}, {"subjects", Json::array()}};
                for (Json s : (*last)["subjects"]) {
                    s["criteria"] = Json::array();
                    if (s.value("hasMarks", false)) {
                        const int step = int(seed(QString::number(n) + text(s.value("subjectId", Json()))) % 9) - 4;
                        const double p = std::clamp(s.value("weightedPercent", 0.0) + step, 0.0, 100.0);
                        s["weightedPercent"] = p;
                        s["symbol"] = symbolOf(p);
                    }
                    t["subjects"].push_back(std::move(s));
                }
                terms.push_back(std::move(t));
            }
        }
    }
    card["terms"] = std::move(terms);
    return card;
}

// The school hours in which teachers change marks: 07:30 to 15:30 of a school day.
constexpr int kSchoolOpensSecs = 7 * 3600 + 30 * 60, kSchoolClosesSecs = 15 * 3600 + 30 * 60;

// The newest moment of the seeded changes as the sample school opens at `opened`: 15:30, or the
// last half hour before `opened` when that is earlier, of the last school day up to then (the one
// before when the schools have not opened yet that day).
QDateTime newestSeededChange(const QDateTime &opened) {
    const QTime halfHour(opened.time().hour(), opened.time().minute() < 30 ? 0 : 30);
    const QDate day = opened.date();
    if (SampleSupport::isSchoolDay(day) && halfHour.msecsSinceStartOfDay() / 1000 > kSchoolOpensSecs)
        return QDateTime(day, std::min(halfHour, QTime(15, 30)));
    const QDate before = SampleSupport::isSchoolDay(day) ? SampleSupport::schoolDaysBefore(day, 1) : SampleSupport::schoolDaysBefore(day, 0);
    return QDateTime(before, QTime(15, 30));
}

// The moment `secs` seconds of school hours before `from` (itself in school hours): the hours
// of weekends, holidays, breaks and nights are passed over.
QDateTime schoolHoursBefore(const QDateTime &from, qint64 secs) {
    QDate day = from.date();
    qint64 at = from.time().msecsSinceStartOfDay() / 1000;
    while (secs > at - kSchoolOpensSecs) {
        secs -= at - kSchoolOpensSecs;
        day = SampleSupport::schoolDaysBefore(day, 1);
        at = kSchoolClosesSecs;
    }
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(int((at - secs) * 1000)));
}

// Whether a marks request asks for a year before the school's records begin ("DataYear" "2019"):
// that year has no marks, saved or made up. A request that names no year is of the year under way.
bool beforeRecords(const StandInRequest &r) {
    const QString asked = r.field(QStringLiteral("DataYear")).trimmed();
    return !asked.isEmpty() && asked.toInt() < SampleSupport::firstRecordedYear(SampleSupport::today());
}

// Whether the term a marks request asks for ("Term" "Term1", "DataYear" "2027") has begun by
// today. A term still to come has no marks yet, only those its teachers saved in the run; a
// request that names no year or term is read as of a term under way.
bool termHasBegun(const StandInRequest &r) {
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch term = digits.match(r.field(QStringLiteral("Term")));
    const int year = r.field(QStringLiteral("DataYear")).trimmed().toInt();
    if (!term.hasMatch() || year <= 0)
        return true;
    const QDate start = SampleSupport::termStart(year, term.captured(1).toInt());
    return !start.isValid() || start <= SampleSupport::today();
}
} // namespace sample_marks_reports_detail

bool SampleMarksReports::load(const QString &fixturesDir, QString *error) {
    using namespace sample_marks_reports_detail;
    QFile f(QDir(fixturesDir).filePath(QStringLiteral("marks/reports.json")));
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read ") + f.fileName();
        return false;
    }
    try {
        m_seed = parseJson(f.readAll());
    } catch (const std::exception &) {
        *error = QStringLiteral("Not JSON: ") + f.fileName();
        return false;
    }
    // The audit log, newest first: 120 changes over the last weeks by two teachers of the high
    // school, and 40 by the primary school's teacher of Maths 6A and Life Skills 7A. Their tasks
    // are made up here until nameSeededLearners gives each the task set up for it.
    const QStringList tasks = {"Test 1", "Investigation", "June exam", "Test 2", "Assignment"};
    const QList<int> scores = {50, 100, 150, 50, 50};
    // The newest at 15:30, or the last half hour before the school is opened when that is earlier:
    // a change dated later the same day has not happened yet, and would head a mark saved now.
    // The others go back through school hours: teachers mark on school days, not on a Sunday
    // night or in the holidays.
    const QDateTime newest = newestSeededChange(SampleSupport::currentDateTime());
    const auto addChanges = [&](const Json &learners, int count, bool primary) {
        for (int i = 0; i < count && learners.is_array() && !learners.empty(); ++i) {
            const uint h = seed(QString::number(i) + (primary ? QStringLiteral("p") : QString()));
            const int task = int(h % uint(tasks.size()));
            const bool insert = h % 3 == 0;
            const int score = scores[task];
            const int newMark = score * (40 + int(h % 55)) / 100;
            const bool mine = primary || i % 4 != 3;
            const bool maths = !primary || i % 3 != 2;
            Json e{{"id", m_nextLogId++},
                   {"changeType", insert ? "INSERT" : "UPDATE"},
                   {"createdAt", schoolHoursBefore(newest, qint64(i) * (primary ? 13000 : 5400) + (primary ? 1800 : 0))
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                   {"learnerName", learners[size_t(i) % learners.size()]},
                   {"teacherName", mine ? "Mrs Thandi Mokoena" : "Mr Pieter van der Merwe"},
                   {"teacherId", primary ? "3001" : mine ? "2001" : "2002"},
                   {"subjectId", !mine ? "1" : maths ? "7" : "12"},
                   {"subjectName", !mine ? "English Home Language" : maths ? "Mathematics" : "Life Skills"},
                   {"criterionDesc", tasks[task]},
                   {"oldMark", insert ? Json("") : Json(QString::number(newMark - 1 - int(h % 7)))},
                   {"newMark", QString::number(newMark)},
                   {"criterionScore", score},
                   {"ipAddress", i % 5 == 0 ? "" : "10.0.0." + QString::number(10 + i % 40)},
                   {kSeat, i}};
            if (primary)
                e[kPrimaryMark] = true;
            m_audit.push_back(std::move(e));
        }
    };
    addChanges(memberOf(m_seed, "learners"), 120, false);
    addChanges(memberOf(primary(), "learners"), 40, true);
    std::stable_sort(m_audit.begin(), m_audit.end(), [](const Json &a, const Json &b) { return text(a["createdAt"]) > text(b["createdAt"]); });
    return true;
}

void SampleMarksReports::nameSeededLearners(const Json &highSchool, const Json &highClasses, const Json &primarySchool,
                                            const Json &primaryClasses) {
    using namespace sample_marks_reports_detail;
    // The learners of the registers `tid` teaches subject `subjectId` to, in the class lists'
    // order, with their grades; all the school's learners when the classes give that teacher no
    // such subject class.
    using Named = QList<QPair<QString, int>>;
    const auto namesOf = [](const Json &learners, const Json &classes, const QString &tid, const QString &subjectId) {
        QSet<QString> registers;
        for (const Json &c : classes.is_array() ? classes : Json::array())
            if (text(c.value("TID", Json())) == tid && text(c.value("Subject_ID", Json())) == subjectId)
                registers.insert(text(c.value("Register", Json())));
        Named names, all;
        for (const Json &l : learners.is_array() ? learners : Json::array()) {
            const QString name = text(l.value("FullName", Json())).trimmed();
            if (name.isEmpty())
                continue;
            const int grade = text(l.value("Graad", Json())).toInt();
            all << qMakePair(name, grade);
            if (registers.contains(text(l.value("RegKlas", Json()))))
                names << qMakePair(name, grade);
        }
        return names.isEmpty() ? all : names;
    };
    QHash<QString, Named> taught; // school, teacher and subject -> learners' names and grades
    for (auto it = m_audit.begin(); it != m_audit.end();) {
        Json &e = *it;
        if (!e.contains(kSeat)) {
            ++it;
            continue;
        }
        const bool atPrimary = e.contains(kPrimaryMark);
        const QString tid = text(e.value("teacherId", Json())), subjectId = text(e.value("subjectId", Json()));
        const QString key = (atPrimary ? QStringLiteral("p/") : QStringLiteral("h/")) + tid + QLatin1Char('/') + subjectId;
        if (!taught.contains(key))
            taught.insert(key, atPrimary ? namesOf(primarySchool, primaryClasses, tid, subjectId) : namesOf(highSchool, highClasses, tid, subjectId));
        const Named &names = taught[key];
        if (names.isEmpty()) {
            ++it;
            continue;
        }
        const int seat = e[kSeat].get<int>();
        const QPair<QString, int> &learner = names[seat % names.size()];
        e["learnerName"] = learner.first;
        if (!m_tasks) {
            ++it;
            continue;
        }
        // The change is of one of the subject's tasks of the learner's grade in the term of its
        // day, out of the task's maximum; a subject with no task in that term has no change then.
        const QDate day = QDate::fromString(text(e["createdAt"]).left(10), Qt::ISODate);
        const Json tasks = m_tasks(subjectId.toInt(), learner.second, SampleSupport::termUnderWay(day));
        if (!tasks.is_array() || tasks.empty()) {
            it = m_audit.erase(it);
            continue;
        }
        const uint h = seed(QString::number(seat) + (atPrimary ? QStringLiteral("p") : QString()));
        const Json &task = tasks[size_t(h % uint(tasks.size()))];
        const int score = qMax(1, task.value("criterionScore", 1));
        const int newMark = score * (40 + int(h % 55)) / 100;
        e["criterionDesc"] = task.value("description", Json(""));
        e["criterionScore"] = score;
        e["newMark"] = QString::number(newMark);
        if (text(e["changeType"]) != QLatin1String("INSERT"))
            e["oldMark"] = QString::number(qMax(0, newMark - 1 - int(h % uint(qMax(1, qMin(7, score / 5))))));
        ++it;
    }
}

// The primary school's block of the seed ("primary"), empty without one.
const Json &SampleMarksReports::primary() const {
    static const Json none = Json::object();
    const auto it = m_seed.find("primary");
    return it != m_seed.end() && it->is_object() ? *it : none;
}

const Json *SampleMarksReports::seedOf(const QString &sid) const {
    using namespace sample_marks_reports_detail;
    const QString school = sid.trimmed();
    if (school.isEmpty())
        return nullptr;
    if (school == text(primary().value("sid", Json())))
        return &primary();
    return school == highSchoolOf(m_seed) ? &m_seed : nullptr;
}

QString SampleMarksReports::schoolOf(const Json &entry) const {
    using namespace sample_marks_reports_detail;
    if (entry.contains(kSchool))
        return text(entry[kSchool]);
    return entry.contains(kPrimaryMark) ? text(primary().value("sid", Json())) : highSchoolOf(m_seed);
}

// Why the signed-in user of a request may not have its answer (none when they may): the mark
// lists, the log, the analytics and undo are the school's staff's; a report card is read by the
// learner's family too.
std::optional<QString> SampleMarksReports::refusalOf(const StandInRequest &r) const {
    const QString a = r.action;
    const QString sid = r.field(QStringLiteral("SID"));
    if (a.startsWith(QLatin1String("reportCard_"))) {
        if (!m_readRefusal)
            return QStringLiteral("Please sign in again");
        return m_readRefusal(r, sid, r.field(QStringLiteral("LID")));
    }
    const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
    if (user.isEmpty())
        return QStringLiteral("Please sign in again");
    if (!SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1", "2"}))
        return a == QLatin1String("undoMark") ? QStringLiteral("Only the school's administrators and teachers can undo mark changes")
                                              : QStringLiteral("Only the school's administrators and teachers can read marks");
    return std::nullopt;
}

std::optional<StandInReply> SampleMarksReports::answer(const StandInRequest &r, const QString &origin) {
    if (m_seed.empty())
        return std::nullopt;
    const QString a = r.action;
    static const QStringList actions = {"exportMarksClasslist", "getMarksAuditLog", "undoMark", "getMarksOverview",
                                        "getClassMarksStatus", "reportCard_getMarksForLearner", "reportCard_generateReportPDF"};
    if (actions.contains(a))
        if (const std::optional<QString> no = refusalOf(r))
            return StandInReply::json(SampleSupport::refusedWithMessage(*no));
    if (a == "exportMarksClasslist")
        return exportList(r);
    if (a == "getMarksAuditLog")
        return auditLog(r);
    if (a == "undoMark")
        return undo(r);
    if (a == "getMarksOverview")
        return analytics(r);
    if (a == "getClassMarksStatus")
        return classStatus(r);
    if (a == "reportCard_getMarksForLearner")
        return reportCard(r);
    if (a == "reportCard_generateReportPDF")
        return generatePdf(r, origin);
    if (auto it = m_documents.constFind(r.path); it != m_documents.cend())
        return m_documentKeys.opens(r.field(QStringLiteral("key")), r.path) ? SampleSupport::pdfReply(*it)
                                                                           : SampleSupport::notFound("Not found");
    return std::nullopt;
}

StandInReply SampleMarksReports::exportList(const StandInRequest &r) {
    using namespace sample_marks_reports_detail;
    const QString sid = r.field(QStringLiteral("SID"));
    const QStringList lids = r.field(QStringLiteral("LIDs")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The subject's tasks of the grade and year and the marks its learners hold for them, as the
    // marks pages show them.
    Json list = lids.isEmpty() || !m_markList ? Json() : m_markList(sid, r.field(QStringLiteral("SubjectID")).trimmed().toInt(),
                                                                    r.field(QStringLiteral("Grade")).trimmed().toInt(), lids,
                                                                    r.field(QStringLiteral("DataYear")).trimmed().toInt());
    if (!list.is_object() || list.value("columns", Json::array()).empty())
        return StandInReply::json(ok(Json{{"columns", Json::array()}, {"rows", Json::array()}}));
    Json rows = Json::array();
    const Json &held = list["rows"];
    for (qsizetype i = 0; i < lids.size() && size_t(i) < held.size(); ++i) {
        QString name = m_names ? m_names(sid, lids[i]) : QString();
        if (name.isEmpty())
            name = QStringLiteral("Learner ") + lids[i];
        rows.push_back(Json{{"learnerKey", held[size_t(i)].value("learnerKey", Json(""))}, {"learnerName", name},
                            {"marks", held[size_t(i)].value("marks", Json::array())}});
    }
    return StandInReply::json(ok(Json{{"columns", list["columns"]}, {"rows", rows}}));
}

StandInReply SampleMarksReports::auditLog(const StandInRequest &r) {
    using namespace sample_marks_reports_detail;
    const int page = r.field(QStringLiteral("pageIndex")).toInt();
    const int size = qBound(1, r.field(QStringLiteral("pageSize")).toInt(), 200);
    const QString subject = r.field(QStringLiteral("SubjectId"));
    const QString teacher = r.field(QStringLiteral("TeacherId"));
    const QDate from = QDate::fromString(r.field(QStringLiteral("DateFrom")), Qt::ISODate);
    const QDate to = QDate::fromString(r.field(QStringLiteral("DateTo")), Qt::ISODate);
    const QString sid = r.field(QStringLiteral("SID")).trimmed();
    QList<Json> matching;
    for (const Json &e : m_audit) {
        const QDate day = QDate::fromString(text(e["createdAt"]).left(10), Qt::ISODate);
        if (schoolOf(e) != sid || (!subject.isEmpty() && text(e["subjectId"]) != subject) ||
            (!teacher.isEmpty() && text(e["teacherId"]) != teacher) || (from.isValid() && day < from) || (to.isValid() && day > to))
            continue;
        Json sent = Json::object();
        for (auto it = e.begin(); it != e.end(); ++it)
            if (!it.key().starts_with('_'))
                sent[it.key()] = it.value();
        matching << std::move(sent);
    }
    Json entries = Json::array();
    for (int i = page * size; i < matching.size() && i < (page + 1) * size; ++i)
        entries.push_back(matching[i]);
    return StandInReply::json(ok(Json{{"entries", entries},
                                      {"totalCount", QString::number(matching.size())},
                                      {"hasMore", (page + 1) * size < matching.size()}}));
}

StandInReply SampleMarksReports::undo(const StandInRequest &r) {
    using namespace sample_marks_reports_detail;
    const QString id = r.field(QStringLiteral("log_id"));
    // The caller is the signed-in user, whatever teacher the request names: the school's
    // administrators undo any change of the school, a teacher only their own.
    const QString sid = r.field(QStringLiteral("SID")).trimmed();
    const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
    const bool admin = SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1"});
    const QStringList own = m_staffRecords ? m_staffRecords(user, sid) : QStringList();
    for (const Json &e : m_audit) {
        if (text(e["id"]) != id || schoolOf(e) != sid)
            continue;
        if (text(e["changeType"]) == "UNDO")
            return StandInReply::json(refusedWithMessage(QStringLiteral("An undo cannot be undone")));
        const QString by = text(e["teacherId"]);
        const bool mine = (!by.isEmpty() && own.contains(by)) || text(e.value(kUser, Json())) == user;
        if (!admin && !mine)
            return StandInReply::json(refusedWithMessage(QStringLiteral("You can only undo your own changes")));
        for (const Json &later : m_audit)
            if (text(later["changeType"]) == "UNDO" && text(later.value("undoes", Json())) == id)
                return StandInReply::json(refusedWithMessage(QStringLiteral("This change has already been undone")));
        // A mark changed again since (a later save, not undone) keeps its newer value: undoing the
        // older change would put its old value back over it. The newest entry of the mark says what
        // it is now.
        if (e.contains("_item"))
            for (const Json &later : m_audit) {
                if (later.value("_item", Json()) != e["_item"] || later.value("_key", Json()) != e.value("_key", Json()) ||
                    later.value("_activity", Json()) != e.value("_activity", Json()))
                    continue;
                if (text(later.value("id", Json())) != id && text(later.value("newMark", Json())) != text(e.value("newMark", Json())))
                    return StandInReply::json(refusedWithMessage(
                        QStringLiteral("This mark has been changed since: undo the later change first")));
                break;
            }
        // A mark saved in the run goes back to what it was; the seed's own entries have no mark.
        if (e.contains("_item") && !(m_restore && m_restore(e)))
            return StandInReply::json(refusedWithMessage(QStringLiteral("The mark could not be restored")));
        Json u = e;
        u["id"] = m_nextLogId++;
        u["changeType"] = "UNDO";
        u["undoes"] = id;
        u["oldMark"] = e["newMark"];
        u["newMark"] = e["oldMark"];
        u["createdAt"] = SampleSupport::now();
        u[kSchool] = sid.toStdString();
        u[kUser] = user.toStdString();
        m_audit.insert(m_audit.begin(), u);
        return StandInReply::json(Json{{"success", true}, {"code", 200}, {"desc", "Mark restored"}, {"data", Json::object()}});
    }
    return StandInReply::json(refusedWithMessage(QStringLiteral("No such change")));
}

void SampleMarksReports::record(const StandInRequest &r, const Json &changes) {
    using namespace sample_marks_reports_detail;
    // The change is the signed-in teacher's, under their staff record at the school (the teacher
    // record when they have both), whatever teacher the request names.
    const QString sid = r.field(QStringLiteral("SID")).trimmed();
    const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
    const QStringList own = m_staffRecords ? m_staffRecords(user, sid) : QStringList();
    const QString teacher = own.isEmpty() ? QString() : own.last();
    QString teacherName;
    for (const Json &e : m_audit)
        if (!teacher.isEmpty() && text(e["teacherId"]) == teacher) {
            teacherName = text(e["teacherName"]);
            break;
        }
    if (teacherName.isEmpty() && m_userNames)
        teacherName = m_userNames(user);
    if (teacherName.isEmpty())
        teacherName = QStringLiteral("Teacher ") + teacher;
    const QString at = SampleSupport::now();
    for (const Json &c : changes) {
        // A learner key of a mark list is the SA-SAMS number, 880000 + the learner's ID.
        const QString key = text(c.value("_key", Json()));
        const int number = key.toInt();
        const QString lid = number >= 880000 ? QString::number(number - 880000) : key;
        QString name = m_names ? m_names(sid, lid) : QString();
        if (name.isEmpty())
            name = QStringLiteral("Learner ") + key;
        Json e = c;
        e["id"] = m_nextLogId++;
        e["createdAt"] = at;
        e["learnerName"] = name;
        e["teacherName"] = teacherName;
        e["teacherId"] = teacher;
        e["ipAddress"] = "127.0.0.1";
        e[kSchool] = sid.toStdString();
        e[kUser] = user.toStdString();
        m_audit.insert(m_audit.begin(), std::move(e));
    }
}

StandInReply SampleMarksReports::analytics(const StandInRequest &r) {
    using namespace sample_marks_reports_detail;
    const QString grade = r.field(QStringLiteral("Grade"));
    const QString term = r.field(QStringLiteral("Term"));
    // The high school's grades 8 to 12, or the primary school's grades 1 to 7.
    const Json *school = seedOf(r.field(QStringLiteral("SID")));
    const bool primarySchool = school == &primary();
    const int g = grade.toInt();
    const bool known = school && (primarySchool ? g >= 1 && g <= 7 : g >= 8 && g <= 12);
    if (!known)
        return StandInReply::json(ok(Json{{"subjects", Json::array()}, {"learners", Json::array()}, {"analytics", Json::object()}}));
    // The grade's own learners (the seed's names, the same in every grade, were of no class list).
    struct Named {
        QString first, surname, id; // no id: one of the seed's names
    };
    QList<Named> names;
    const QString sid = r.field(QStringLiteral("SID")).trimmed();
    // A year gone by is of the learners then in the grade (each a grade lower a year back).
    const int year = r.field(QStringLiteral("DataYear")).trimmed().toInt();
    Json then;
    const Json &schoolLearners =
        m_schoolLearners ? SampleMarks::learnersThen(m_schoolLearners(sid), SampleMarks::yearsBack(year), then) : then;
    Json ofGrade = Json::array();
    if (schoolLearners.is_array()) {
        for (const Json &l : schoolLearners)
            if (text(l.value("Graad", Json())).toInt() == g) {
                names.append({text(l.value("Name", Json())), text(l.value("Surname", Json())), text(l.value("ID", Json()))});
                ofGrade.push_back(l);
            }
    } else {
        for (const Json &n : memberOf(*school, "learners")) {
            const QString full = text(n);
            const int blank = int(full.indexOf(QLatin1Char(' ')));
            names.append({full.left(blank), full.mid(blank + 1), QString()});
        }
    }
    if (beforeRecords(r))
        return StandInReply::json(ok(Json{{"subjects", Json::array()}, {"learners", Json::array()}, {"analytics", Json::object()}}));
    const Json &subjectList = memberOf(*school, "subjects");
    const bool begun = termHasBegun(r);
    const bool ended = termEnded(year, QString(term).remove(QStringLiteral("Term")).toInt());
    // The marks the school holds for the grade's learners in the year, as the report card reads
    // them; a year to come has only those saved for it.
    const SampleMarks::Rows heldRows = m_heldMarks ? m_heldMarks(sid, ofGrade, year) : nullptr;
    const QHash<QString, const Json *> held = heldByKey(heldRows);
    Json learners = Json::array();
    int atRisk = 0, missing = 0, marked = 0;
    double total = 0;
    for (const auto &[first, surname, learnerId] : names) {
        const QString full = first + QLatin1Char(' ') + surname;
        Json subjects = Json::object();
        double sum = 0;
        int n = 0;
        for (const Json &s : subjectList) {
            const QString id = text(s["SubjectId"]);
            const auto row = learnerId.isEmpty() ? held.cend() : held.constFind(learnerId + QLatin1Char('/') + id + QLatin1Char('/') + term);
            const auto [has, p] = markOf(row == held.cend() ? nullptr : *row, grade, term, full, id, begun, ended);
            subjects[id.toStdString()] = Json{{"hasMarks", has}, {"weightedPercent", has ? p : 0}};
            if (has) {
                sum += p;
                ++n;
            } else {
                ++missing;
            }
        }
        marked += n;
        const double avg = n ? sum / n : 0;
        atRisk += avg > 0 && avg < 40 ? 1 : 0;
        total += avg;
        learners.push_back(Json{{"name", first}, {"surname", surname}, {"overallAverage", avg}, {"subjects", subjects}});
    }
    // A term still to come without a mark saved for it has nothing to analyse yet.
    if (!begun && marked == 0)
        return StandInReply::json(ok(Json{{"subjects", Json::array()}, {"learners", Json::array()}, {"analytics", Json::object()}}));
    const Json summary{{"schoolAverage", names.empty() ? 0.0 : total / double(names.size())},
                       {"atRiskCount", atRisk},
                       {"missingMarksCount", missing},
                       {"totalLearners", int(names.size())}};
    return StandInReply::json(ok(Json{{"subjects", subjectList}, {"learners", learners}, {"analytics", Json{{"summary", summary}}}}));
}

StandInReply SampleMarksReports::classStatus(const StandInRequest &r) {
    using namespace sample_marks_reports_detail;
    const QString teacher = r.field(QStringLiteral("TID"));
    const bool noRegister = r.field(QStringLiteral("ExcludeRegKlas")) == "1";
    const bool begun = termHasBegun(r) && !beforeRecords(r);
    const QString sid = r.field(QStringLiteral("SID")).trimmed();
    // The school's administrators read any teacher's classes (all of them when none is named); a
    // teacher reads only the classes of their own staff records, so one without a record has none.
    const QString user = SampleSupport::sessionUserOf(r, m_userOfToken);
    const bool admin = SampleSupport::holdsAnyRole(m_roleHeld, user, sid, {"1"});
    const QStringList own = admin || !m_staffRecords ? QStringList() : m_staffRecords(user, sid);
    Json classes = Json::array();
    static const Json noSchool = Json::object();
    const Json *school = seedOf(sid);
    // A class's learners in the year asked: its class list, or in a year gone by or to come the
    // learners then in its register class (each a grade lower a year back, a grade up a year on),
    // whose marks that year's are.
    const int year = r.field(QStringLiteral("DataYear")).trimmed().toInt(), back = SampleMarks::yearsBack(year);
    Json then = Json::array();
    QHash<QString, QString> registerOf; // class -> its register class
    if (back != 0 && m_schoolLearners && m_schoolRead) {
        then = SampleMarks::learnersYearsBack(m_schoolLearners(sid), back);
        const Json schoolClasses = m_schoolRead(QStringLiteral("getClasses"), {{QStringLiteral("SID"), sid}});
        for (const Json &c : schoolClasses.is_array() ? schoolClasses : Json::array())
            registerOf.insert(text(c.value("ID", Json())),
                              text(c.value(text(c.value("RegKlas", Json())) == QLatin1String("1") ? "VakPrefix" : "Register", Json())).trimmed());
    }
    QHash<QString, QStringList> learnersOf; // class -> its learners, read once
    const auto learnersOfClass = [&](const QString &klas) -> const QStringList & {
        if (const auto it = learnersOf.constFind(klas); it != learnersOf.cend())
            return *it;
        QStringList ids;
        if (back != 0 && !registerOf.isEmpty()) {
            const QString reg = registerOf.value(klas);
            for (const Json &l : then)
                if (!reg.isEmpty() && text(l.value("RegKlas", Json())).trimmed() == reg)
                    ids << text(l.value("ID", Json()));
        } else {
            const Json learners = m_schoolRead(QStringLiteral("getChildrenDetails"), {{QStringLiteral("SID"), sid}, {QStringLiteral("KlasID"), klas},
                                                                                    {QStringLiteral("pageIndex"), "0"}, {QStringLiteral("pageSize"), "10000"}});
            for (const Json &l : learners.is_array() ? learners : Json::array())
                ids << text(l.value("ID", Json()));
        }
        return *learnersOf.insert(klas, ids);
    };
    for (const Json &c : marksClassesOf(sid, memberOf(school ? *school : noSchool, "classStatus"))) {
        const QString classTeacher = text(c["teacherId"]);
        if ((!teacher.isEmpty() && classTeacher != teacher) || (!admin && !own.contains(classTeacher)) || (noRegister && text(c["regKlas"]) == "1"))
            continue;
        Json k = c;
        if (!m_schoolRead) {
            classes.push_back(std::move(k));
            continue;
        }
        const QStringList &lids = learnersOfClass(text(k["klasId"]));
        k["learnerCount"] = int(lids.size());
        // A class's subject is set up when its grade has tasks of it in the term asked; its figures
        // are of those tasks and the marks its learners hold for them.
        const QString subject = text(k.value("subjectIds", Json())), term = r.field(QStringLiteral("Term")).trimmed();
        if (m_taskFigures && !subject.isEmpty() && !subject.contains(QLatin1Char(',')) && !term.isEmpty()) {
            const Json figures = m_taskFigures(sid, subject.toInt(), text(k["grade"]).toInt(), term, lids, year);
            const int tasks = figures.value("criteriaCount", 0), entered = figures.value("totalMarksEntered", 0);
            k["hasMarksSetup"] = tasks > 0;
            k["criteriaCount"] = tasks;
            k["activityCount"] = figures.value("activityCount", 0);
            k["learnersWithMarks"] = figures.value("learnersWithMarks", 0);
            k["totalMarksEntered"] = entered;
            k["marksCompletion"] = tasks > 0 && !lids.isEmpty() ? int(std::lround(entered * 100.0 / (tasks * double(lids.size())))) : 0;
        }
        if (!begun) { // its tasks may be set up, but no marks are in yet
            k["learnersWithMarks"] = 0;
            k["totalMarksEntered"] = 0;
            k["marksCompletion"] = 0;
        }
        classes.push_back(std::move(k));
    }
    return StandInReply::json(ok(Json{{"classes", classes}}));
}

// The school's marks classes as its timetable has them: each teacher's register class, and each
// class and subject the teacher gives lessons in (a subject class, or a register class's lessons
// named by their subject, "Maths 4A"). A class the seed has keeps its entry; the others have none
// of its figures (classStatus gives each its learners of the year asked and its set-up from the
// tasks and marks held). Without the
// school's reads, the seed's list as it stands.
Json SampleMarksReports::marksClassesOf(const QString &sid, const Json &seeded) const {
    using namespace sample_marks_reports_detail;
    const Json *school = seedOf(sid);
    if (!m_schoolRead || !school)
        return seeded;
    const auto read = [&](const char *action, QList<QPair<QString, QString>> fields) {
        fields.prepend({QStringLiteral("SID"), sid});
        Json data = m_schoolRead(QString::fromLatin1(action), fields);
        return data.is_array() ? data : Json::array();
    };
    const Json classes = read("getClasses", {});
    const Json teachers = read("getTeachersChannel", {{QStringLiteral("loadAll"), QStringLiteral("1")}});
    QHash<QString, const Json *> classById;
    for (const Json &c : classes)
        classById.insert(text(c.value("ID", Json())), &c);
    // The school's subject a lesson names by its first words ("Maths 4A": Mathematics, "History
    // 8A": History), none when the school's marks have no such subject. Each school's lessons are
    // named by its own subjects, so only the short names are read otherwise.
    const auto subjectNamed = [&](const QString &lesson) {
        static const QHash<QString, QString> called = {{"Maths", "Mathematics"}, {"Science", "Natural Sciences"}};
        QString name = lesson.section(QLatin1Char(' '), 0, -2);
        name = called.value(name, name);
        for (const Json &subject : memberOf(*school, "subjects"))
            if (!name.isEmpty() && text(subject.value("SubjectName", Json())).startsWith(name))
                return text(subject.value("SubjectId", Json()));
        return QString();
    };
    Json out = Json::array();
    QSet<QString> listed;
    const auto add = [&](const Json &cls, const QString &name, const QString &subjectId, const Json &teacher, bool isRegister) {
        const QString klasId = text(cls.value("ID", Json())), tid = text(teacher.value("ID", Json()));
        if (listed.contains(tid + QLatin1Char('/') + klasId + QLatin1Char('/') + name))
            return;
        listed.insert(tid + QLatin1Char('/') + klasId + QLatin1Char('/') + name);
        for (const Json &k : seeded)
            if (text(k.value("klasId", Json())) == klasId && text(k.value("className", Json())) == name && text(k.value("teacherId", Json())) == tid) {
                out.push_back(k);
                return;
            }
        Json subjectNames = Json::array();
        for (const Json &subject : memberOf(*school, "subjects"))
            if (!subjectId.isEmpty() && text(subject.value("SubjectId", Json())) == subjectId)
                subjectNames.push_back(subject.value("SubjectName", Json("")));
        const QString teacherName = (text(teacher.value("Title", Json())) + QLatin1Char(' ') + text(teacher.value("Name", Json())) +
                                     QLatin1Char(' ') + text(teacher.value("Surname", Json())))
                                        .trimmed();
        out.push_back(Json{{"klasId", klasId},
                           {"className", name},
                           {"teacher", teacherName},
                           {"teacherId", tid},
                           {"grade", text(cls.value("Grade", Json()))},
                           {"classType", "Akademies"},
                           {"typeId", "2"},
                           {"regKlas", isRegister ? "1" : "0"},
                           {"subjectIds", subjectId},
                           {"subjectNames", subjectNames},
                           {"learnerCount", 0},
                           {"hasSubjectLinked", !subjectId.isEmpty()},
                           {"hasMarksSetup", false},
                           {"criteriaCount", 0},
                           {"activityCount", 0},
                           {"learnersWithMarks", 0},
                           {"totalMarksEntered", 0},
                           {"marksCompletion", 0}});
    };
    for (const Json &t : teachers) {
        const QString tid = text(t.value("ID", Json()));
        for (const Json &c : classes)
            if (text(c.value("TypeID", Json())) == "2" && text(c.value("RegKlas", Json())) == "1" && text(c.value("TID", Json())) == tid)
                add(c, text(c.value("VakPrefix", Json())), QString(), t, true);
        const Json week = read("getLearnersTimeTable", {{QStringLiteral("LID"), tid}, {QStringLiteral("case"), QStringLiteral("teachers")},
                                                        {QStringLiteral("selectedDay"), QString()}});
        for (const Json &e : week) {
            const Json *cls = classById.value(text(e.value("KlasID", Json())));
            if (text(e.value("breakTime", Json())) == "1" || !cls || text(cls->value("TypeID", Json())) != "2")
                continue;
            const QString own = text(cls->value("VakPrefix", Json())), lesson = text(e.value("VakPrefix", Json()));
            if (text(cls->value("RegKlas", Json())) != "1")
                add(*cls, own, text(cls->value("Subject_ID", Json())), t, false);
            else if (!lesson.isEmpty() && lesson != own)
                add(*cls, lesson, subjectNamed(lesson), t, false);
        }
    }
    return out;
}

Json SampleMarksReports::lessonTeachers(const QString &sid) const {
    using sample_marks_reports_detail::text;
    Json out = Json::array();
    if (!m_schoolRead)
        return out;
    const Json classes = m_schoolRead(QStringLiteral("getClasses"), {{QStringLiteral("SID"), sid}});
    QHash<QString, QString> registerOf;
    for (const Json &c : classes.is_array() ? classes : Json::array())
        registerOf.insert(text(c.value("ID", Json())), text(c.value("Register", Json())).trimmed());
    for (const Json &k : marksClassesOf(sid, Json::array())) {
        const QString reg = registerOf.value(text(k.value("klasId", Json())));
        const QString subject = text(k.value("subjectIds", Json()));
        if (!reg.isEmpty() && !subject.isEmpty())
            out.push_back(Json{{"register", reg}, {"subject_id", subject.toInt()}, {"teacher_id", text(k.value("teacherId", Json()))}});
    }
    return out;
}

void SampleMarksReports::withHeldMarks(Json &card, const QString &sid, const QString &lid, int year) const {
    using namespace sample_marks_reports_detail;
    if (!card.contains("learner") || !card.contains("terms") || !card["terms"].is_array())
        return;
    const Json &learner = card["learner"];
    const int grade = text(learner.value("grade", Json())).toInt();
    const QString full = text(learner.value("name", Json())) + QLatin1Char(' ') + text(learner.value("surname", Json()));
    const bool atPrimary = sid.trimmed() == text(primary().value("sid", Json()));
    // The learner as the school's learners were (or will be) in the year, with the register class
    // whose subjects the learner's tasks are of: none when not at the school then.
    Json ofYear = Json::array({Json{{"ID", lid.toStdString()}, {"Graad", QString::number(grade).toStdString()}}});
    if (m_schoolLearners) {
        const int back = SampleMarks::yearsBack(year);
        Json found = SampleMarks::learnersYearsBack(m_schoolLearners(sid), back,
                                                    [&lid](const Json &l) { return text(l.value("ID", Json())) == lid; });
        if (back != 0 || !found.empty())
            ofYear = std::move(found);
    }
    const SampleMarks::Rows heldRows = m_heldMarks && !lid.trimmed().isEmpty() ? m_heldMarks(sid, ofYear, year) : nullptr;
    const QHash<QString, const Json *> held = heldByKey(heldRows);
    for (Json &term : card["terms"]) {
        if (!term.value("released", false) || !term.contains("subjects") || !term["subjects"].is_array())
            continue;
        const int n = term.value("term", 0);
        const QString termName = QStringLiteral("Term%1").arg(n);
        if (atPrimary) {
            // Every marks subject of the grade (a seeded card leaves out the languages, Creative
            // Arts or Social Sciences).
            QSet<QString> listed;
            for (const Json &s : term["subjects"])
                listed.insert(text(s.value("subjectId", Json())));
            for (const Json &s : memberOf(primary(), "subjects")) {
                const QString id = text(s.value("SubjectId", Json()));
                const Json grades = s.value("grades", Json::array());
                if (listed.contains(id) || (!grades.empty() && std::find(grades.begin(), grades.end(), Json(grade)) == grades.end()))
                    continue;
                term["subjects"].push_back(Json{{"subjectId", id.toInt()},
                                                {"subjectName", text(s.value("SubjectName", Json())) + QStringLiteral(" (Gr %1)").arg(grade)},
                                                {"hasMarks", false},
                                                {"criteria", Json::array()}});
            }
        }
        for (Json &subject : term["subjects"]) {
            const QString id = text(subject.value("subjectId", Json()));
            const auto row = held.constFind(lid + QLatin1Char('/') + id + QLatin1Char('/') + termName);
            // A high-school subject without tasks set up keeps the card's own figures.
            if (row == held.cend() && !atPrimary)
                continue;
            const auto [has, p] = markOf(row == held.cend() ? nullptr : *row, QString::number(grade), termName, full, id, true, true);
            subject["hasMarks"] = has;
            subject.erase("weightedPercent");
            subject.erase("symbol");
            if (has) {
                subject["weightedPercent"] = p;
                subject["symbol"] = symbolOf(p);
            }
            // The tasks are those the marks pages hold a mark of.
            Json tasks = Json::array();
            for (const Json &t : row == held.cend() ? Json::array() : (*row)->value("marked", Json::array())) {
                const double mark = t.value("mark", 0.0), score = t.value("criterion_score", Json(0)).is_number()
                                                                      ? t["criterion_score"].get<double>()
                                                                      : text(t.value("criterion_score", Json())).toDouble();
                tasks.push_back(Json{{"description", t.value("description", Json(""))},
                                     {"mark", mark},
                                     {"maxScore", score},
                                     {"percent", score > 0 ? std::round(std::min(mark, score) / score * 1000.0) / 10.0 : 0.0},
                                     {"weighting", t.value("weighting", Json(0))},
                                     {"activities", Json::array()}});
            }
            subject["criteria"] = std::move(tasks);
        }
    }
}

Json SampleMarksReports::termsOf(const Json &learnerCard, const StandInRequest &r, int year) const {
    Json card = sample_marks_reports_detail::cardOfYear(learnerCard, year, SampleSupport::today());
    withHeldMarks(card, r.field(QStringLiteral("SID")), r.field(QStringLiteral("LID")), year);
    return card;
}

Json SampleMarksReports::cardOf(const StandInRequest &r, int year) const {
    using sample_marks_reports_detail::text;
    const QString lid = r.field(QStringLiteral("LID"));
    const QString sid = r.field(QStringLiteral("SID"));
    static const Json unknown;
    const Json *record = m_records ? m_records(sid, lid) : nullptr;
    const Json &learner = record ? *record : unknown;
    // The grade the learner is in this school year, and the years back `year` lies (below 0 for a
    // year to come).
    const int back = SampleMarks::yearsBack(year);
    const auto own = m_seed.find("reportCardsByLearner");
    Json card;
    if (own != m_seed.end() && own->is_object())
        if (const auto it = own->find(lid.toStdString()); it != own->end())
            card = *it;
    // A learner of the school asked at: the school's card (the primary school's or the high
    // school's) under the learner's own name and grade; anyone else gets the high-school card.
    const bool atPrimary = sid == text(primary().value("sid", Json())) && primary().contains("reportCard");
    if (card.is_null() && (!learner.is_object() || (!atPrimary && !m_seed.contains("reportCard"))))
        card = m_seed["reportCard"];
    if (card.is_null()) {
        card = atPrimary ? primary()["reportCard"] : m_seed["reportCard"];
        card["learner"] = Json{{"id", lid.toInt()}, {"name", learner.value("Name", Json(""))}, {"surname", learner.value("Surname", Json(""))},
                               {"grade", text(learner.value("Graad", Json())).toInt()}, {"toelatingsnommer", learner.value("Toelatingsnommer", Json(""))}};
    }
    if (!card.is_object() || !card.contains("learner"))
        return card;
    const int current = learner.is_object() ? text(learner.value("Graad", Json())).toInt() : text(card["learner"].value("grade", Json())).toInt();
    const int grade = current - back;
    if (grade < 1)
        return Json();
    // In a year to come a learner above the school's highest grade of now has left it.
    if (back < 0) {
        int last = 0;
        if (m_schoolLearners)
            for (const Json &l : m_schoolLearners(sid))
                last = std::max(last, text(l.value("Graad", Json())).toInt());
        if (grade > (last > 0 ? std::min(12, last) : 12))
            return Json();
    }
    card["learner"]["grade"] = grade;
    static const QRegularExpression gradeMark(QStringLiteral("\\s*\\(Gr [^)]*\\)$"));
    for (Json &term : card["terms"])
        for (Json &subject : term["subjects"])
            subject["subjectName"] = text(subject["subjectName"]).remove(gradeMark) + QStringLiteral(" (Gr %1)").arg(grade);
    return card;
}

StandInReply SampleMarksReports::reportCard(const StandInRequest &r) {
    using namespace sample_marks_reports_detail;
    const int year = r.field(QStringLiteral("Datayear")).toInt();
    // The four years the report card's chooser offers (this one and the three before): an earlier
    // one is before the school's records.
    const Json learnerCard = year < SampleSupport::firstRecordedYear(SampleSupport::today()) ? Json() : cardOf(r, year);
    if (learnerCard.is_null())
        return StandInReply::json(refusedWithMessage(QStringLiteral("No report card for that year")));
    Json card = termsOf(learnerCard, r, year);
    card["year"] = r.field(QStringLiteral("Datayear"));
    return StandInReply::json(ok(card));
}

StandInReply SampleMarksReports::generatePdf(const StandInRequest &r, const QString &origin) {
    using namespace sample_marks_reports_detail;
    const int term = r.field(QStringLiteral("Term")).toInt();
    const int year = r.field(QStringLiteral("Datayear")).toInt();
    // A year before the school's records has no card to print, as it has none to read.
    const Json learnerCard = year < SampleSupport::firstRecordedYear(SampleSupport::today()) ? Json() : cardOf(r, year);
    if (!learnerCard.is_object())
        return StandInReply::json(refusedWithMessage(QStringLiteral("No report card for that year")));
    const Json card = termsOf(learnerCard, r, year);
    for (const Json &t : card["terms"]) {
        if (t.value("term", 0) != term || !t.value("released", false))
            continue;
        QStringList lines = {QStringLiteral("Report Card"),
                             text(card["learner"]["name"]) + QLatin1Char(' ') + text(card["learner"]["surname"]) +
                                 QStringLiteral(" - Grade ") + text(card["learner"]["grade"]),
                             text(t["name"]) + QLatin1Char(' ') + r.field(QStringLiteral("Datayear")), QString()};
        for (const Json &s : t["subjects"])
            lines << text(s["subjectName"]) + QStringLiteral(": ") +
                         (s.value("hasMarks", false) ? text(s.value("weightedPercent", Json())) + QStringLiteral("%") : QStringLiteral("not marked"));
        const QString path = QStringLiteral("/documents/report_card_%1_%2.pdf").arg(r.field(QStringLiteral("LID"))).arg(term);
        m_documents.insert(path, pdf(lines));
        return StandInReply::json(ok(Json{{"url", origin + path + QStringLiteral("?key=") + m_documentKeys.issue(path)}}));
    }
    return StandInReply::json(refusedWithMessage(QStringLiteral("This term's report card is not released")));
}
