#pragma once
// The tabbed school calendar's entries: sport events, fixtures and scoreboard games of the
// selected school, the learner notes of a parent or learner, and the news articles held by the
// news feed. Each source guards its own requests (a failure is logged and gives what it has), so
// one failing source never hides the others. `SchoolCalendarTabs` keeps one load per tab for the
// life of the screen.
#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/activities/school_calendar_entry.h"
#include "models/news/news_category.h"
#include "models/news/news_model.h"
#include "models/notes/learner_notes_model.h"

namespace SchoolCalendarSources {
enum class Tab { All, Academic, Culture, Sport };
enum class Range { Day, Week, Month }; // Month also for the schedule view

// A plain GET (no gateway fields, no token): the status and body; status 0 when no reply came.
struct PlainReply {
    int status = 0;
    QByteArray body;
};
QCoro::Task<PlainReply> plainGet(QString url);

// "sports_getEvents" for a school with past events (a map with "success", "events", "total_count").
QCoro::Task<Json> getSportEvents(QString schoolId);
// The school's fixtures ("fixtures" of a reply whose "success" is true; none otherwise).
QCoro::Task<Json> listFixtures(QString schoolId);

// The three sport sources, one after the other, for a school (none without one). When
// `stillWanted` says no between two of them (the screen closed, another school chosen), the rest
// are not asked and what was read so far is given.
QCoro::Task<QList<SchoolCalendarEntry>> sportEntries(QString schoolId, std::function<bool()> stillWanted = {});
// Notes of the range around `anchor` for a parent or learner (none for anyone else).
QCoro::Task<QList<SchoolCalendarEntry>> academicEntries(bool parentOrLearner, QString learnerRecordId, QDate anchor, Range range);
// The same, none when the notes could not be read (a refusal or a failed request).
QCoro::Task<std::optional<QList<SchoolCalendarEntry>>> readAcademicEntries(bool parentOrLearner, QString learnerRecordId, QDate anchor,
                                                                           Range range);
// The news articles held now, with the category list.
QList<SchoolCalendarEntry> cultureEntries(const QList<NewsModel> &articles, const QList<NewsCategory> &categories);

// Item readers (throw std::exception on an item that cannot be read).
SchoolCalendarEntry sportEventEntry(const Json &event);
SchoolCalendarEntry fixtureEntry(const Json &fixture);
std::optional<SchoolCalendarEntry> gameEntry(const Json &game); // none: a game without a date
SchoolCalendarEntry noteEntry(const LearnerNotesModel &note);
quint32 noteColor(const QString &category);
// The first non-blank piece of a comma list, trimmed; empty when there is none.
QString firstId(const QString &ids);
// The "yyyy-MM-dd" ends of the notes range.
std::pair<QString, QString> rangeOf(QDate anchor, Range range);
} // namespace SchoolCalendarSources

// One load of a tab: running until `finished`, then its entries or its error.
class SchoolCalendarLoad : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QString error;
    QList<SchoolCalendarEntry> entries;
    void finish(QList<SchoolCalendarEntry> list, QString err = {});
Q_SIGNALS:
    void finished();
};

class SchoolCalendarTabs : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<QList<SchoolCalendarEntry>>(SchoolCalendarSources::Tab)>;
    explicit SchoolCalendarTabs(Loader loader, QObject *parent = nullptr);
    // The tab's load: started on its first request, the same one afterwards (finished or not).
    SchoolCalendarLoad *loadFor(SchoolCalendarSources::Tab tab);
    int loadsStarted() const { return m_started; }
    // Drops every kept load (another school's, or user's): each tab loads afresh when next
    // asked for, and a load still running finishes nowhere.
    void forget();
    // Drops the one tab's kept load the same way (its notes are of dates no longer shown).
    void forget(SchoolCalendarSources::Tab tab);

private:
    QCoro::Task<> run(SchoolCalendarSources::Tab tab, QPointer<SchoolCalendarLoad> load);
    Loader m_loader;
    QMap<SchoolCalendarSources::Tab, SchoolCalendarLoad *> m_loads;
    int m_started = 0;
};
