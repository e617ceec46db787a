#include "going_home_codes.h"

#include <QRegularExpression>
#include <QStringList>

#include "models/identity/parents_details_model.h"

QString GoingHomeCodes::generateGoingHomeQrCode(qint64 learnerId, const QString &parentId) {
    return QStringLiteral("LearnerID:") + QString::number(learnerId) + QStringLiteral(",ParentID:") + parentId +
           QStringLiteral(",Reason:Going Home");
}

QString GoingHomeCodes::generateMultipleLearnersGoingHomeQrCode(const QList<qint64> &learnerIds, const QString &parentId) {
    QStringList ids;
    for (qint64 id : learnerIds)
        ids.append(QString::number(id));
    return QStringLiteral("AllLearners:") + ids.join(QLatin1Char(',')) + QStringLiteral(",ParentID:") + parentId +
           QStringLiteral(",Reason:Going Home");
}

QString GoingHomeCodes::learnerInfoCode(const QString &learnerId, const QString &reason, const QString &schoolId,
                                        qint64 epochMs) {
    QString r = reason;
    r.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("P_") + learnerId + QLatin1Char('_') + r + QLatin1Char('_') + schoolId + QLatin1Char('_') +
           QString::number(epochMs);
}

QStringList GoingHomeCodes::reasons(const QString &language) {
    if (language == QLatin1String("af"))
        return {QStringLiteral("Gaan Huis Toe"), QStringLiteral("Dokter"), QStringLiteral("Privaat"), QStringLiteral("Kom Terug")};
    if (language == QLatin1String("zu"))
        return {QStringLiteral("Ukuya Ekhaya"), QStringLiteral("Udokotela"), QStringLiteral("Okwangasese"), QStringLiteral("Ukubuya")};
    return {QStringLiteral("Going Home"), QStringLiteral("Doctor"), QStringLiteral("Private"), QStringLiteral("Coming Back")};
}

qint64 GoingHomeCodes::idOf(const QString &storedId) {
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,18}$"));
    const QString t = storedId.trimmed();
    if (!whole.match(t).hasMatch())
        return 0;
    return t.toLongLong();
}

QList<GoingHomeLearner> GoingHomeCodes::childrenOf(const ParentsDetailsModel &parent) {
    QList<GoingHomeLearner> out;
    const QStringList ids = parent.LIDs.value_or(QStringList{});
    const QStringList names = parent.learnerNames.value_or(QStringList{});
    for (qsizetype i = 0; i < ids.size(); ++i)
        out.append({i < names.size() ? names[i] : QStringLiteral("Unknown"), idOf(ids[i])});
    return out;
}

QString GoingHomeCodes::currentLearnerName(const ParentsDetailsModel &parent, qint64 learnerId) {
    const QStringList ids = parent.LIDs.value_or(QStringList{});
    const QStringList names = parent.learnerNames.value_or(QStringList{});
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString t = ids[i].trimmed();
        static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,18}$"));
        if (whole.match(t).hasMatch() && t.toLongLong() == learnerId)
            return i < names.size() ? names[i] : QStringLiteral("Unknown");
    }
    return QStringLiteral("Unknown");
}
