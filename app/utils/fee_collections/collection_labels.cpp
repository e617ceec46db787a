#include "utils/fee_collections/collection_labels.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

namespace CollectionLabels {
Label planStatus(const QString &status) {
    if (status == QLatin1String("active"))
        return {QStringLiteral("Active"), kBlue};
    if (status == QLatin1String("completed"))
        return {QStringLiteral("Completed"), kGreen};
    if (status == QLatin1String("cancelled"))
        return {QStringLiteral("Cancelled"), kGrey};
    if (status == QLatin1String("defaulted"))
        return {QStringLiteral("Defaulted"), kRed};
    return {QStringLiteral("Unknown"), kGrey};
}

QString frequency(const QString &frequency) {
    if (frequency.isNull())
        return QStringLiteral("Unknown");
    if (frequency == QLatin1String("weekly"))
        return QStringLiteral("Weekly");
    if (frequency == QLatin1String("biweekly"))
        return QStringLiteral("Bi-weekly");
    if (frequency == QLatin1String("monthly"))
        return QStringLiteral("Monthly");
    return frequency;
}

Label installmentStatus(const QString &status) {
    if (status == QLatin1String("pending"))
        return {QStringLiteral("Pending"), kGrey};
    if (status == QLatin1String("paid"))
        return {QStringLiteral("Paid"), kGreen};
    if (status == QLatin1String("overdue"))
        return {QStringLiteral("Overdue"), kRed};
    return {QStringLiteral("Unknown"), kGrey};
}

quint32 stageColor(const QString &stage) {
    if (stage == QLatin1String("reminder"))
        return kAmber;
    if (stage == QLatin1String("escalation"))
        return kOrange;
    if (stage == QLatin1String("legal"))
        return kRed;
    return kGrey;
}

quint32 caseStatusColor(const QString &status) {
    if (status == QLatin1String("open"))
        return kOrange;
    if (status == QLatin1String("in_progress"))
        return kBlue;
    if (status == QLatin1String("resolved"))
        return kGreen;
    return kGrey;
}

quint32 agingColor(qint64 daysOverdue) {
    if (daysOverdue <= 30)
        return kAmber;
    if (daysOverdue <= 60)
        return kOrange;
    return kRed;
}

std::optional<QString> formatDate(const QString &iso, const QString &pattern) {
    const QString s = iso.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    if (s.size() == 10) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid())
            return std::nullopt;
        return us.toString(d.startOfDay(), pattern);
    }
    QString t = s;
    if (t.size() > 10 && t.at(10) == QLatin1Char(' '))
        t[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid())
        return std::nullopt;
    if (dt.timeSpec() != Qt::LocalTime)
        dt = dt.toLocalTime();
    return us.toString(dt, pattern);
}

QString dateOrText(const QString &iso, const QString &pattern) {
    return formatDate(iso, pattern).value_or(iso);
}
} // namespace CollectionLabels
