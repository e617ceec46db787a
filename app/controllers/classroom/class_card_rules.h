#pragma once
// What the class cards and the class management page show, derived from the records alone:
// the subject name, the accent colour (a stable hash of the name, decoration only), the grade
// chip, the avatar initials, the status dot, the next lesson (only from a whole week's timetable),
// the term of the class's date, the cards offered and the filter tabs.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

struct ClassesModel;
struct LearnersModal;
namespace TimeTableGrid {
struct Meta;
}

enum class ClassFilter { All, Active, Mine };
enum class ClassCardStatus { Green, Amber, Grey };

namespace ClassCardRules {
// h := (h * 31 + c) mod 2^31 over the UTF-16 code units.
qint64 stableHash(const QString &text);
// Palette entry of the name's hash; #1E40AF for the empty name.
quint32 subjectAccent(const QString &subjectName);
// The display name trimmed, without a leading "Grade 10A " ("Untitled class" when empty).
QString subjectName(const ClassesModel &c);
// "Gr 10A" from the name, else by type: "1" Sport, "2" Akademies, "3" Koshuis, else "Class".
QString gradeLabel(const ClassesModel &c);
// Green for a register class, grey otherwise (attendance state is not known to the card).
ClassCardStatus statusForClass(const ClassesModel &c);
quint32 statusColor(ClassCardStatus s);
// The class's next lesson from a whole week's timetable in the weekday format (day 1 = Monday,
// "HH:MM" start times): "Today 8:30", "Tomorrow 10:00" or "Wed 9:00". None without such a week
// (null, or a cycle of numbered days, whose days are no weekdays) or without an entry of the class.
std::optional<QString> nextLesson(const ClassesModel &c, const TimeTableGrid::Meta *week, const QDateTime &now);
// Initials of a learner: first letters of name and surname (upper-cased); empty when both are.
QString learnerInitials(const LearnersModal &l);
// Fallback initials of avatar slot i from the subject's letters ("CL" without letters).
QString fallbackInitials(const QString &subjectName, int slot);
// The four avatar slots for a preview of learners.
QStringList avatarInitials(const QList<LearnersModal> &preview, const QString &subjectName);

// Term 1-4 and year of the class's date (today when it cannot be read).
int termNumber(const QString &datum, const QDate &today);
int yearLabel(const QString &datum, const QDate &today);

// The classes offered as cards: the list's classes with an id, with the selected class first
// when it is not among them.
QList<ClassesModel> classesForCards(const QList<ClassesModel> &classes, const ClassesModel &selected);
QList<ClassesModel> filteredClasses(const QList<ClassesModel> &cards, ClassFilter filter, const ClassesModel &selected,
                                    const QString &selectedTeacherId, const QString &userId);
QString filterTitle(ClassFilter f); // "All", "Active", "Mine"
} // namespace ClassCardRules
