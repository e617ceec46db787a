#pragma once
// The pieces of the scanned roll call that need no window: the slot choices, the day kept per
// date in the key-value store, the elapsed-time text, the "At School" request, the checks a
// scanned learner goes through and the texts of the page's questions.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/learners/learners_modal.h"
#include "services/learners/class_service.h"

namespace ScanRollCall {
inline const QString kLastDayKey = QStringLiteral("rollcallScan.lastDay");
inline const QString kLastDayDateKey = QStringLiteral("rollcallScan.lastDayDate");
// Longer codes are no learner card: they are not looked up.
inline constexpr int kMaxCodeLength = 64;

QStringList periods(); // "Register", "Periode 1" .. "Periode 8"
QStringList days();    // "Day 1" .. "Day 10"

// "2026-03-05" for 5 March 2026 (the clock's local date).
QString todayStamp(const QDate &date);
QString todayStamp();
// Keeps the day with today's stamp; errors are ignored.
void saveStickyDay(const QString &day);
// The day kept today, when it is one of the day choices.
std::optional<QString> loadStickyDay();

// "HH:MM:SS" from milliseconds (hours grow past two digits; negative counts as 0).
QString elapsedText(qint64 ms);

// The "At School" request: the learner present at school without a class.
Json atSchoolRequest(const QString &learnerId, const std::optional<QString> &period, const std::optional<QString> &day);
// Ok when confirmed; outcomeUnknown when no reply came in time (the learner may be marked).
QCoro::Task<ClassService::Sent> markLearnerAtSchool(QString learnerId, std::optional<QString> period, std::optional<QString> day);

// The learner's name as the messages give it: the full name, else the name, else shownName.
QString nameOf(const LearnersModal &l);
// The learner as the scan's outcome names them: the full name, else the name and surname, else the
// admission number, else "The learner" (a record without a full name is still told apart).
QString shownName(const LearnersModal &l);
// "Skip"/"Discipline" question for a learner marked absent.
QString absentPromptText(const LearnersModal &l);
// "<n> learner<s> in this class were not scanned. ..."
QString unscannedText(int n);
// "<k> learner<s> scanned"
QString scannedCountText(int k);
// "Learner not found with code: <code>" (a very long code shortened).
QString notFoundText(const QString &code);
// A scan whose roll call got no reply in time: the learner may be marked, so not "Failed".
QString noReplyText(const LearnersModal &l);
// A scan kept offline: "<name> will be marked present once you are back online."
QString savedOfflineText(const LearnersModal &l);
// The look-up of `code` got no answer: the learner may exist, so the code is scanned again.
QString noAnswerText(const QString &code);

// What a found learner may not be marked present for; the first that applies.
enum class Refusal { None, SignedOutAtOffice, OnBus, AlreadyScanned, Absent };
Refusal checkLearner(const LearnersModal &l, const QList<LearnersModal> &scanned);
// Roster learners to hand to the absence page: with an id, not scanned, and neither signed out,
// on the bus nor absent.
QList<LearnersModal> unscanned(const QList<LearnersModal> &roster, const QList<LearnersModal> &scanned);
} // namespace ScanRollCall
