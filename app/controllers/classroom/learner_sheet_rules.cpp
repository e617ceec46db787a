#include "controllers/classroom/learner_sheet_rules.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include "utils/formatters.h"

QString LearnerSheetRules::gradeLabel(const LearnersModal &l) {
    const QString reg = l.regKlas.trimmed();
    if (!reg.isEmpty() && reg != QLatin1String("None"))
        return QStringLiteral("Grade ") + reg;
    const QString grade = l.graad.trimmed();
    if (!grade.isEmpty())
        return QStringLiteral("Grade ") + grade;
    return QStringLiteral("Grade -");
}

quint32 LearnerSheetRules::statusColor(const LearnersModal &l, const QString &statusText) {
    const QString t = statusText.toLower();
    if (l.isAbsent == true || l.isAbsentWithoutReason == true || t.contains(QLatin1String("absent")))
        return kRed;
    if (l.isNotInClass == true || l.isPermissionSlipOngoing == true || l.isSignedOutAtOffice == true)
        return kAmber;
    for (const char *word : {"late", "permission", "not in class", "signed out"})
        if (t.contains(QLatin1String(word)))
            return kAmber;
    return kGreen;
}

LearnerSheetRules::StatusIcon LearnerSheetRules::statusIcon(const QString &statusText) {
    const QString t = statusText.toLower();
    if (t.contains(QLatin1String("absent")))
        return StatusIcon::Cross;
    if (t.contains(QLatin1String("permission")) || t.contains(QLatin1String("signed out")))
        return StatusIcon::Clock;
    return StatusIcon::Check;
}

QString LearnerSheetRules::initials(const QString &displayName) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList parts;
    for (const QString &p : displayName.split(space))
        if (!p.trimmed().isEmpty())
            parts << p.trimmed();
    if (parts.isEmpty())
        return QStringLiteral("?");
    QString out;
    for (int i = 0; i < std::min<qsizetype>(2, parts.size()); ++i)
        out += Formatters::firstLetter(parts[i]).toUpper();
    return out;
}

QString LearnerSheetRules::attendanceValue(const LearnersModal &l) {
    if (l.isAbsent == true || l.isAbsentWithoutReason == true)
        return QStringLiteral("Absent");
    if (l.isPresent == true || l.isHasRollCall == true)
        return QStringLiteral("Present");
    return QStringLiteral("-");
}

QString LearnerSheetRules::positionValue(const LearnersModal &l, const QList<LearnersModal> &list) {
    if (list.isEmpty())
        return QStringLiteral("-");
    const QString count = QString::number(list.size());
    for (int i = 0; i < list.size(); ++i) {
        const LearnersModal &x = list[i];
        if ((!l.id.isEmpty() && x.id == l.id) || (!l.toelatingsnommer.isEmpty() && x.toelatingsnommer == l.toelatingsnommer))
            return QString::number(i + 1) + QStringLiteral(" / ") + count;
    }
    return QStringLiteral("- / ") + count;
}

bool LearnerSheetRules::offersBackAtSchool(const LearnersModal &l) {
    return l.isAbsent == true || l.isAbsentWithoutReason == true || l.isPermissionSlipOngoing == true ||
           l.isSignedOutAtOffice == true;
}

QString LearnerSheetRules::photoKey(const LearnersModal &l) {
    if (!l.toelatingsnommer.isEmpty())
        return l.toelatingsnommer;
    if (!l.id.isEmpty())
        return l.id;
    return QStringLiteral("");
}

LearnerSheetRules::Week LearnerSheetRules::weekOf(const QDate &today) {
    const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
    return {monday.toString(QStringLiteral("yyyy-MM-dd")), today.toString(QStringLiteral("yyyy-MM-dd"))};
}

quint32 LearnerSheetRules::activityDotColor(const DailyActivitiesModel &a) {
    const QString d = a.description.toLower();
    if (a.absent == QLatin1String("3") || d.contains(QLatin1String("signed out")))
        return kAmber;
    if (a.absent == QLatin1String("1") || a.absent == QLatin1String("2"))
        return kRed;
    if (d.contains(QLatin1String("at school")))
        return kGreen;
    if (d.contains(QLatin1String("roll call")) || d.contains(QLatin1String("present")))
        return kBlue;
    return kGrey;
}

QString LearnerSheetRules::activityTimeLabel(const DailyActivitiesModel &a) {
    if (!a.startTime || !a.startTime->isValid())
        return QStringLiteral("Recent");
    // A time sent with a zone is a moment: shown on this desktop's clock.
    return QLocale(QLocale::English).toString(a.startTime->toLocalTime(), QStringLiteral("ddd d MMM, HH:mm"));
}

QString LearnerSheetRules::activityText(const DailyActivitiesModel &a) {
    QStringList by;
    for (const QString &part : {a.title, a.teacherName, a.teacherSurname})
        if (!part.isEmpty())
            by << part;
    if (by.isEmpty())
        return a.description;
    return a.description + QStringLiteral(" by ") + by.join(QLatin1Char(' '));
}
