/*
 * Derives what a class card shows from plain records: labels, colours, initials, term, next lesson
 * and the list of cards. The functions keep no state and never read the clock themselves; the
 * current day or time comes in as an argument, so equal input gives equal output. Cards are built
 * in two steps: classesForCards settles which classes exist as cards, then filteredClasses narrows
 * that list for the chosen tab. Missing or unreadable values lead to a fallback text, colour or
 * date instead of an error.
 */
#include "controllers/classroom/class_card_rules.h"

#include <QLocale>
#include <QRegularExpression>

#include "models/learners/classes_model.h"
#include "utils/type_util.h"
#include "models/learners/learners_modal.h"
#include "models/learners/time_table_model.h"

namespace class_card_rules_detail {
// The length is tied to the "% 10" in subjectAccent: with fewer entries the index could run past
// the end. Reordering the entries gives existing subjects other colours.
constexpr quint32 kPalette[10] = {0xFF1E40AF, 0xFF0E7490, 0xFF059669, 0xFF65A30D, 0xFFD97706,
                                  0xFFDC2626, 0xFFB45309, 0xFF7C3AED, 0xFF0F766E, 0xFF1D4ED8};

QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// Gives an invalid date for blank text; termNumber and yearLabel take that as the sign to use
// today.
QDate dateOf(const QString &datum) {
    const QString t = datum.trimmed();
    if (t.isEmpty())
        return {};
    return TypeUtil::dayOf(t);
}
} // namespace class_card_rules_detail

// Masking at each step keeps h between 0 and 2^31 - 1, so h * 31 plus a code unit cannot overflow
// a qint64 and the result is never negative. "AB" gives 65, then 65 * 31 + 66 = 2081.
qint64 ClassCardRules::stableHash(const QString &text) {
    qint64 h = 0;
    for (const QChar c : text)
        h = (h * 31 + c.unicode()) & 0x7FFFFFFF;
    return h;
}

quint32 ClassCardRules::subjectAccent(const QString &subjectName) {
    if (subjectName.isEmpty())
        return 0xFF1E40AF;
    // For "AB" 2081 % 10 = 1, the second colour.
    return class_card_rules_detail::kPalette[stableHash(subjectName) % 10];
}

QString ClassCardRules::subjectName(const ClassesModel &c) {
    QString name = c.displayName().trimmed();
    if (name.isEmpty())
        return QStringLiteral("Untitled class");
    static const QRegularExpression prefix(QStringLiteral("^grade\\s+\\d+\\w?\\s+"), QRegularExpression::CaseInsensitiveOption);
    // "Grade 10A Maths" becomes "Maths". A bare "Grade 10A" stays whole, because the pattern needs
    // white space after the grade and the name was trimmed before.
    name.remove(prefix);
    return name.trimmed();
}

// Reads vakPrefix, not the display name, and finds the grade anywhere in it. A grade found there
// wins over the type.
QString ClassCardRules::gradeLabel(const ClassesModel &c) {
    static const QRegularExpression grade(QStringLiteral("grade\\s+(\\d+\\w?)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = grade.match(class_card_rules_detail::orEmpty(c.vakPrefix));
    if (m.hasMatch())
        return QStringLiteral("Gr ") + m.captured(1);
    if (c.typeId == QLatin1String("1"))
        return QStringLiteral("Sport");
    if (c.typeId == QLatin1String("2"))
        return QStringLiteral("Akademies");
    if (c.typeId == QLatin1String("3"))
        return QStringLiteral("Koshuis");
    return QStringLiteral("Class");
}

ClassCardStatus ClassCardRules::statusForClass(const ClassesModel &c) {
    return c.regKlas == QLatin1String("1") ? ClassCardStatus::Green : ClassCardStatus::Grey;
}

quint32 ClassCardRules::statusColor(ClassCardStatus s) {
    switch (s) {
    case ClassCardStatus::Green: return 0xFF059669;
    case ClassCardStatus::Amber: return 0xFFD97706;
    case ClassCardStatus::Grey: return 0xFF94A3B8;
    }
    return 0xFF94A3B8;
}

std::optional<QString> ClassCardRules::nextLesson(const ClassesModel &c, const TimeTableGrid::Meta *week, const QDateTime &now) {
    if (c.id.isEmpty() || !week || !week->weekdayFormat)
        return std::nullopt;
    std::optional<QDateTime> best;
    for (const TimeTableModel &e : week->entries) {
        // The day is tested for presence before it is dereferenced, and the range 1 to 7 matches
        // QDate::dayOfWeek, where Monday is 1.
        if (e.klasId != c.id || e.isBreak() || !e.dae || *e.dae < 1 || *e.dae > 7)
            continue;
        // Cutting to five characters drops seconds: "08:30:00" is read as "08:30".
        const QTime start = QTime::fromString(e.periodeStart.trimmed().left(5), QStringLiteral("HH:mm"));
        if (!start.isValid())
            continue;
        // Adding 7 keeps the remainder from going negative: on a Wednesday (3) a Monday lesson (1)
        // is (1 - 3 + 7) % 7 = 5 days ahead.
        const int ahead = (*e.dae - now.date().dayOfWeek() + 7) % 7;
        QDateTime at(now.date().addDays(ahead), start);
        // Only possible for a lesson of today that has begun or begins this very minute; its next
        // turn is a week away.
        if (at <= now)
            at = at.addDays(7);
        if (!best || at < *best)
            best = at;
    }
    if (!best)
        return std::nullopt;
    const qint64 days = now.date().daysTo(best->date());
    // days runs from 0 to 7. At 7 the weekday name is shown, so a lesson already past today does
    // not read as "Today".
    const QString day = days == 0 ? QStringLiteral("Today")
                        : days == 1 ? QStringLiteral("Tomorrow")
                                    : QLocale(QLocale::English).dayName(best->date().dayOfWeek(), QLocale::ShortFormat);
    return day + QLatin1Char(' ') + QString::number(best->time().hour()) + QLatin1Char(':') +
           QStringLiteral("%1").arg(best->time().minute(), 2, 10, QLatin1Char('0'));
}

QString ClassCardRules::learnerInitials(const LearnersModal &l) {
    QString out;
    const QString n = l.name.trimmed(), s = l.surname.trimmed();
    if (!n.isEmpty())
        out += n.at(0);
    if (!s.isEmpty())
        out += s.at(0);
    return out.toUpper();
}

// The first letter stays and the slot picks the second, falling back to the first when the letters
// run out. "Art" gives AR, AT, AA, AA for slots 0 to 3. Only A to Z count, in either case.
QString ClassCardRules::fallbackInitials(const QString &subjectName, int slot) {
    QString letters;
    for (const QChar c : subjectName)
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            letters += c;
    if (letters.isEmpty())
        return QStringLiteral("CL");
    const QChar second = slot + 1 < letters.size() ? letters.at(slot + 1) : letters.at(0);
    return (QString(letters.at(0)) + second).toUpper();
}

QStringList ClassCardRules::avatarInitials(const QList<LearnersModal> &preview, const QString &subjectName) {
    QStringList out;
    for (int i = 0; i < 4; ++i) {
        if (i < preview.size()) {
            const QString mine = learnerInitials(preview[i]);
            // A learner without name and surname gets the slot 0 letters whatever the position;
            // slots past the preview use their own number.
            out << (mine.isEmpty() ? fallbackInitials(subjectName, 0) : mine);
        } else {
            out << fallbackInitials(subjectName, i);
        }
    }
    return out;
}

int ClassCardRules::termNumber(const QString &datum, const QDate &today) {
    QDate d = class_card_rules_detail::dateOf(datum);
    if (!d.isValid())
        d = today;
    // Whole-number division makes each term a calendar quarter: August gives (8 - 1) / 3 + 1 = 3.
    return (d.month() - 1) / 3 + 1;
}

int ClassCardRules::yearLabel(const QString &datum, const QDate &today) {
    const QDate d = class_card_rules_detail::dateOf(datum);
    return d.isValid() ? d.year() : today.year();
}

QList<ClassesModel> ClassCardRules::classesForCards(const QList<ClassesModel> &classes, const ClassesModel &selected) {
    QList<ClassesModel> withId;
    for (const ClassesModel &c : classes)
        if (!c.id.isEmpty())
            withId << c;
    if (selected.id.isEmpty())
        return withId;
    if (withId.isEmpty())
        return {selected};
    // When the list already has the selected class, its order and its own record are kept.
    for (const ClassesModel &c : withId)
        if (c.id == selected.id)
            return withId;
    withId.prepend(selected);
    return withId;
}

QList<ClassesModel> ClassCardRules::filteredClasses(const QList<ClassesModel> &cards, ClassFilter filter,
                                                    const ClassesModel &selected, const QString &selectedTeacherId,
                                                    const QString &userId) {
    QList<ClassesModel> out;
    for (const ClassesModel &c : cards) {
        // QString treats null and empty as equal, so without the null test an unset selection
        // would match a card with an empty id.
        const bool isSelected = !selected.id.isNull() && c.id == selected.id;
        bool keep = true;
        // The selected class passes both narrowing filters, so it does not vanish from the page.
        // For Mine the empty tid is ruled out first; otherwise a class without a teacher would
        // match an empty teacher or user id.
        if (filter == ClassFilter::Active)
            keep = isSelected || c.regKlas == QLatin1String("1");
        else if (filter == ClassFilter::Mine)
            keep = isSelected || (!c.tid.isEmpty() && (c.tid == selectedTeacherId || c.tid == userId));
        if (keep)
            out << c;
    }
    return out;
}

QString ClassCardRules::filterTitle(ClassFilter f) {
    switch (f) {
    case ClassFilter::All: return QStringLiteral("All");
    case ClassFilter::Active: return QStringLiteral("Active");
    case ClassFilter::Mine: return QStringLiteral("Mine");
    }
    return {};
}
