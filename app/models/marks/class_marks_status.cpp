/*
 * Turns the class list of the marks overview into records and derives what the page shows from
 * them: status, colours, completion text, totals, filters and groups. MarksOverviewRules::read
 * builds the records with fromJson, and the other rules work on that list without changing it.
 * status() is the one place that decides a class's group; groups() and statusColour() work by the
 * keys it returns. The accent colour and the filters follow tests of their own.
 */
#include "models/marks/class_marks_status.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

#include "utils/type_util.h"

namespace class_marks_status_detail {
const Json &member(const Json &map, const char *key) { return TypeUtil::field(map, key); }
// A null value becomes a null QString, so it stays apart from a text that is present but empty.
QString text(const Json &v) { return v.is_null() ? QString() : TypeUtil::textForm(v); }
int whole(const Json &v) { return v.is_null() ? 0 : TypeUtil::toInt32(v); }
// true, 1, "1" or "true": a class set up with 1 is not offered a second setup.
bool flag(const Json &v) { return TypeUtil::toBool(v); }

const QColor kGreen(0x2E7D32), kOrange(0xE65100), kTeal(0x00695C), kRed(0xC62828), kDeepOrange(0xFF5722), kGrey(0x9E9E9E);
} // namespace class_marks_status_detail

ClassMarksStatus ClassMarksStatus::fromJson(const Json &j) {
    using namespace class_marks_status_detail;
    ClassMarksStatus c;
    c.klasId = text(member(j, "klasId"));
    c.className = text(member(j, "className"));
    c.teacher = text(member(j, "teacher"));
    c.teacherId = text(member(j, "teacherId"));
    c.grade = member(j, "grade");
    c.classType = text(member(j, "classType"));
    c.typeId = text(member(j, "typeId"));
    c.regKlas = text(member(j, "regKlas"));
    c.subjectIds = text(member(j, "subjectIds"));
    const Json &names = member(j, "subjectNames");
    if (names.is_array())
        for (const Json &n : names)
            c.subjectNames << text(n);
    c.learnerCount = whole(member(j, "learnerCount"));
    c.hasSubjectLinked = flag(member(j, "hasSubjectLinked"));
    c.hasMarksSetup = flag(member(j, "hasMarksSetup"));
    c.criteriaCount = whole(member(j, "criteriaCount"));
    c.activityCount = whole(member(j, "activityCount"));
    c.learnersWithMarks = whole(member(j, "learnersWithMarks"));
    c.totalMarksEntered = whole(member(j, "totalMarksEntered"));
    // A completion that cannot be parsed counts as 0, so it never makes a class complete.
    c.marksCompletion = TypeUtil::parseDouble(member(j, "marksCompletion")).value_or(0);
    return c;
}

// The first test that fits wins, so the order matters. A class without a subject is "noSubject"
// even at 100 percent, and one at 100 percent is "marksComplete" even with totalMarksEntered at 0,
// because completion is tested before the mark count.
QString ClassMarksStatus::status() const {
    if (!hasSubjectLinked)
        return QStringLiteral("noSubject");
    if (!hasMarksSetup)
        return QStringLiteral("noSetup");
    if (marksCompletion >= 100)
        return QStringLiteral("marksComplete");
    if (totalMarksEntered <= 0)
        return QStringLiteral("setupDone");
    return QStringLiteral("marksIncomplete");
}

int ClassMarksStatus::expectedTotal() const {
    if (!hasMarksSetup || learnerCount <= 0 || criteriaCount <= 0)
        return 0;
    // Counts past any class's size are taken as no count rather than overflowing int.
    const qint64 total = qint64(learnerCount) * criteriaCount;
    return total > std::numeric_limits<int>::max() ? 0 : int(total);
}

QString ClassMarksStatus::completionText() const {
    // A share past any whole number (1e300) has no percentage to show.
    if (!(std::fabs(marksCompletion) < 1e15))
        return QStringLiteral("—");
    qint64 shown = qint64(std::round(marksCompletion));
    // Rounding alone would show 99.5 as 100; holding it at 99 keeps the text in step with
    // status(), which asks for a full 100.
    if (shown >= 100 && marksCompletion < 100)
        shown = 99;
    return QString::number(shown) + QLatin1Char('%');
}

QString ClassMarksStatus::gradeText() const { return grade.is_null() ? QString() : TypeUtil::textForm(grade); }

// The order differs from status(): a class without learners is grey before its setup is looked at.
// Completion plays no part, so a class with some marks is green here while statusColour gives its
// "marksIncomplete" group orange.
QColor ClassMarksStatus::accent() const {
    using namespace class_marks_status_detail;
    if (!hasSubjectLinked)
        return kDeepOrange;
    if (learnerCount == 0)
        return kGrey;
    if (!hasMarksSetup)
        return kRed;
    return totalMarksEntered != 0 ? kGreen : kTeal;
}

// A value that is not a list gives an empty result, and items that are not maps are skipped.
QList<ClassMarksStatus> MarksOverviewRules::read(const Json &classes) {
    QList<ClassMarksStatus> out;
    if (classes.is_array())
        for (const Json &c : classes)
            if (c.is_object())
                out << ClassMarksStatus::fromJson(c);
    return out;
}

MarksOverviewSummary MarksOverviewRules::summary(const QList<ClassMarksStatus> &classes) {
    MarksOverviewSummary s;
    s.totalClasses = int(classes.size());
    // A register class's subjects come as cards of their own under its one class id: its learners
    // are counted once (a class of 26 with 8 subjects is 26 learners, not 208). A card without a
    // class id cannot be matched to another and counts on its own.
    QHash<QString, int> learnersOfClass;
    // Summed in 64 bits, so many large counts add up without overflow before the clamp at the end.
    qint64 learners = 0;
    for (const ClassMarksStatus &c : classes) {
        // Each card raises exactly one of these three counters, so together they equal
        // totalClasses. A missing subject takes precedence over the setup flag.
        if (!c.hasSubjectLinked)
            ++s.classesWithoutSubject;
        else if (c.hasMarksSetup)
            ++s.classesWithSetup;
        else
            ++s.classesWithoutSetup;
        // Cards of one class may disagree on the learner count, and the largest is kept: 26, 24
        // and 26 under one id count as 26.
        if (c.klasId.isEmpty())
            learners += c.learnerCount;
        else if (const auto it = learnersOfClass.find(c.klasId); it == learnersOfClass.end())
            learnersOfClass.insert(c.klasId, c.learnerCount);
        else
            *it = std::max(*it, c.learnerCount);
        // Independent of the three counters above: a card can count here whatever its subject or
        // setup state.
        if (c.totalMarksEntered > 0)
            ++s.classesWithMarks;
    }
    for (const int n : std::as_const(learnersOfClass))
        learners += n;
    // A total outside int's range is held at the nearest limit, where a plain cast would give an
    // unrelated number.
    s.totalLearners = int(std::clamp<qint64>(learners, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return s;
}

// The filters can overlap. "noSetup" leaves out classes without a subject, but "withSetup" looks
// at the setup flag alone, so a class with a setup and no subject passes both "noSubject" and
// "withSetup".
bool MarksOverviewRules::passes(const ClassMarksStatus &c, const QString &filter) {
    if (filter == QLatin1String("noSubject"))
        return !c.hasSubjectLinked;
    if (filter == QLatin1String("noSetup"))
        return c.hasSubjectLinked && !c.hasMarksSetup;
    if (filter == QLatin1String("withSetup"))
        return c.hasMarksSetup;
    if (filter == QLatin1String("withMarks"))
        return c.totalMarksEntered > 0;
    return true;
}

QList<ClassMarksStatus> MarksOverviewRules::filtered(const QList<ClassMarksStatus> &classes, const QString &filter) {
    QList<ClassMarksStatus> out;
    for (const ClassMarksStatus &c : classes)
        if (passes(c, filter))
            out << c;
    return out;
}

// Uses the same test as filtered(), so the number equals the size of that list without copying any
// records.
int MarksOverviewRules::count(const QList<ClassMarksStatus> &classes, const QString &filter) {
    int n = 0;
    for (const ClassMarksStatus &c : classes)
        n += passes(c, filter) ? 1 : 0;
    return n;
}

QColor MarksOverviewRules::statusColour(const QString &status) {
    using namespace class_marks_status_detail;
    if (status == QLatin1String("marksComplete"))
        return kGreen;
    if (status == QLatin1String("marksIncomplete"))
        return kOrange;
    if (status == QLatin1String("setupDone"))
        return kTeal;
    if (status == QLatin1String("noSetup"))
        return kRed;
    // "noSubject" and any unknown key end here.
    return kDeepOrange;
}

QList<StatusGroup> MarksOverviewRules::groups(const QList<ClassMarksStatus> &classes) {
    // This list fixes the order and headings of the groups. It must hold every key that status()
    // can return, since a class whose key is not found here would be dropped without notice.
    QList<StatusGroup> all = {
        {QStringLiteral("marksComplete"), QStringLiteral("Marks Complete"), statusColour(QStringLiteral("marksComplete")), {}},
        {QStringLiteral("marksIncomplete"), QStringLiteral("Marks Incomplete"), statusColour(QStringLiteral("marksIncomplete")), {}},
        {QStringLiteral("setupDone"), QStringLiteral("Setup Done — No Marks"), statusColour(QStringLiteral("setupDone")), {}},
        {QStringLiteral("noSetup"), QStringLiteral("No Marks Setup"), statusColour(QStringLiteral("noSetup")), {}},
        {QStringLiteral("noSubject"), QStringLiteral("No Subject Linked"), statusColour(QStringLiteral("noSubject")), {}},
    };
    for (const ClassMarksStatus &c : classes) {
        const QString s = c.status();
        for (StatusGroup &g : all)
            if (g.key == s)
                g.classes << c;
    }
    // Empty groups are removed only after all classes are placed, which keeps the fixed order.
    QList<StatusGroup> out;
    for (const StatusGroup &g : all)
        if (!g.classes.isEmpty())
            out << g;
    return out;
}
