#pragma once
// What every part of the sample school answers and reads alike: the reply envelopes, a field read
// loosely as text or as an amount, the time stamp of a write, a seed file of the fixture folder,
// and the small PDF and 404 replies.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

#include "core/json.h"

class Money;
struct StandInReply;
struct StandInRequest;

namespace SampleSupport {
// Keys for documents that are fetched by their address alone (a PDF viewer or a browser sends no
// session): a checked reply hands out an address carrying a key, and the document is served only
// under a key given for it that has not run out. Each key is 128 random bits in hex.
class DocumentKeys {
public:
    explicit DocumentKeys(int lifetimeSecs) : m_lifetimeSecs(lifetimeSecs) {}
    // A new key for `document` (any text naming it, e.g. its path), good for the lifetime.
    QString issue(const QString &document);
    // Whether `key` was given for `document` and is still good.
    bool opens(const QString &key, const QString &document) const;

private:
    struct Issued {
        QString document;
        QDateTime until;
    };
    QHash<QString, Issued> m_issued; // by key
    int m_lifetimeSecs;
};

// success, code 200, the desc when there is one, then the data.
Json ok(Json data, const QString &desc = {});
// success, code 200, the data, then the text under "message".
Json okWithMessage(Json data, const QString &message);
// success false, code 400, the desc and an empty data list.
Json refused(const QString &desc);
// As refused, with the text also under "message" (after desc), for pages that read that key.
Json refusedWithMessage(const QString &desc);

// The user a session token is of (empty for none), as the sample identity keeps them.
using SessionUser = std::function<QString(const QString &token)>;
// The signed-in user of a request, by its session token: empty without one. The parts that act
// for "the user" take this one, whatever user id the request names.
QString sessionUserOf(const StandInRequest &request, const SessionUser &userOfToken);
// Whether a user holds a role at a school, as the school lists have it now.
using RoleHeld = std::function<bool(const QString &uid, const QString &sid, const QString &roleId)>;
// Whether the user holds one of the roles at the school ("1" administrator, "2" teacher, ...);
// never for no user.
bool holdsAnyRole(const RoleHeld &held, const QString &uid, const QString &sid, std::initializer_list<const char *> roleIds);
// Whether the user belongs to the school in any role, a guest's ("0") too: what a member reads
// of a school (its news, its documents folder) is read by them only.
bool belongsTo(const RoleHeld &held, const QString &uid, const QString &sid);
// The school's finance officer's role id ("Finance Officer" in the role catalogue).
inline constexpr const char *kFinanceOfficer = "7";
// Whether the user is of the school's fee office: its administrators and its finance officers, who
// keep its fee book and its accounts.
bool inFeeOffice(const RoleHeld &held, const QString &uid, const QString &sid);

// A string as it is, null as empty, any other value as its JSON text.
QString text(const Json &v);
// Whether text(item[key]) is `want` (UTF-8), read without making a text of the field: lookups by
// id run through whole learner lists, for every learner of a marks reply.
bool textIs(const Json &item, const char *key, const QByteArray &want);
// An amount read as the app reads it; zero when it cannot be read.
Money money(const Json &v);
// The amount under `key` of a row; zero when absent or unreadable.
Money amountOf(const Json &row, const char *key);
// `value` in the kind of the value `stored` holds, as one store of a setting keeps what another
// saved: a flag as 1 or 0 where the store holds numbers (or "1" or "0" where it holds them as
// text), a number typed as text as a number, and any other value as it is.
Json storedLike(const Json &stored, const Json &value);
// Whether a payment of a fee book brought money in: neither reversed nor still waiting for the
// payment gateway's confirmation ("pending").
bool broughtIn(const Json &payment);
// The day the sample school takes for today: the one set at start (`--today`), else the clock's.
// Every part dates its records and answers from it, so a run (or a test) can be set on any day.
QDate today();
// Sets that day; an invalid date goes back to the clock's.
void setToday(QDate day);
// The clock's time of day on today().
QDateTime currentDateTime();
// Now, as the backend stamps its writes: "yyyy-MM-dd HH:mm:ss".
QString now();
// Rich text as the backend stores it: a backslash before each backslash and quote, the layer the
// client's readers take off again.
QString storedWithSlashes(const QString &text);

// An invoice's number in a school's invoice book: the book's prefix ("INV-", "SHS-") and the
// invoice's id in at least four digits ("INV-0103", "INV-40009"). Every invoice book of the
// sample school numbers its invoices so.
QString invoiceNumber(const QString &prefix, qint64 id);
// A payment's reference: "PAY-" and the payment's id in at least four digits ("PAY-0404",
// "PAY-50001"), the one form of every payment the sample school's books record.
QString paymentReference(qint64 id);

// A seed dated from the day the sample backend starts: every text "today", "today-45" or
// "today+30" (days), alone or before a time ("today-45 08:00:00"), becomes that day in ISO form,
// "{year}" inside a text becomes the year of today, "{school_year}" the sample school year (see
// schoolYear) and "{next_school_year}" the one after it, so the records keep their places around
// the day the program is run.
void dateFromToday(Json &seed, QDate today);

// Whether the sample schools are open on a day: a weekday in one of the four terms (see termStart;
// the breaks between terms and the year-end break, 10 December to 14 January, are closed) that is
// no South African public holiday (one on a Sunday moves to the Monday). The records the sample school makes up for past days fall on such
// days only.
bool isSchoolDay(QDate day);
// The year of the school year the schools are in on `today`: that of their last school day on or
// before it (in early January, before the schools open, the year just ended).
int schoolYear(QDate today);
// The schools' four terms of `year`: the first day of term `term` (1 to 4) and its last, on which
// its report cards are released (15 January to 27 March, 8 April to 26 June, 14 July to
// 2 October, 13 October to 9 December).
QDate termStart(int year, int term);
QDate termEnd(int year, int term);
// The term under way on `today` in its school year (see schoolYear), or in a break the last one
// begun (1 to 4).
int termUnderWay(QDate today);
// A fixed day of a school year's calendar: weekday `weekday` (1 Monday to 5 Friday) of week `week`
// of term `term` of `year`, week 1 being the one the term's first day falls in. When the schools are
// closed on it, the school day before it in that term, else the term's first school day.
QDate termWeekDay(int year, int term, int week, int weekday);
// How many terms of `year` have ended by `today` (0 to 4).
int termsEnded(int year, QDate today);
// The first year the sample schools hold records of on `today`: the earliest year the report
// card's chooser offers (this calendar year and the three before). A year before it has no marks,
// report cards or marks figures.
int firstRecordedYear(QDate today);
// The school day `n` school days before `day` (`n` 0: `day` itself when the schools are open on
// it, else the school day before it).
QDate schoolDaysBefore(QDate day, int n);
// The school day `n` school days after `day` (`n` 1: the next school day after it).
QDate schoolDaysAfter(QDate day, int n);
// `day` when the schools are open on it, else the next school day: the day a bill dated to fall
// due on `day` is due (nothing falls due while the office is closed).
QDate schoolDayFrom(QDate day);
// The day of a seeded record of the schools' days to come (an event, a match): `n` school days
// from today, back from it when `n` is below 0. On a day the schools are closed (a weekend, a
// holiday, the year-end break) the days count from their second day back, no earlier than the
// first, so the records fall on school days in the order they are seeded (one under way, begun the
// day before, on the day they open) rather than on a Sunday in the holidays.
QDate seededSchoolDay(QDate today, int n);
// Whether the schools' teams play on a day as a Saturday: a Saturday in term that is no public
// holiday (matches against other schools are played on Saturdays).
bool isMatchSaturday(QDate day);
// The first Saturday on or after `day` on which the teams play.
QDate matchSaturday(QDate day);

// A seed file of one part of the fixture folder: null when the file is absent (a folder without
// that part); nothing, with `error` set, when it cannot be read, is not a JSON object or, when
// `listKey` is given, holds no list under that key.
std::optional<Json> readSeed(const QString &path, QString *error, const char *listKey = nullptr);

// A one-page PDF, written by hand: `content` is the page's content stream (Helvetica is /F1),
// `mediaBox` the page size ("0 0 612 792" for Letter, "0 0 595 842" for A4).
QByteArray onePagePdf(const QByteArray &content, const char *mediaBox);
// `bytes` served as a PDF.
StandInReply pdfReply(const QByteArray &bytes);
// A 404 with `body` as plain text.
StandInReply notFound(const char *body);
// A picture someone uploaded, served with the type its first bytes tell (JPEG, PNG, GIF or WebP;
// any other as bytes of no known type).
StandInReply picture(const QByteArray &bytes);
// A made-up portrait as a PNG of 96 by 96: a light head and shoulders on a background whose
// colour follows the seed (one of six). Written by hand (the rows unfiltered, through zlib), as the
// sample backend has no picture library.
QByteArray portraitPng(int seed);
} // namespace SampleSupport
