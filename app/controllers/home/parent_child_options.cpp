#include "parent_child_options.h"

#include <QRegularExpression>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/parents_controller.h"
#include "core/di.h"
#include "models/identity/parents_details_model.h"
#include "services/signout/learner_signout_service.h"

namespace parent_child_options_detail {
QString at(const std::optional<QStringList> &list, int i) {
    return list && i >= 0 && i < list->size() ? list->at(i) : QString();
}
} // namespace parent_child_options_detail

int ParentChildOptions::childCount(const ParentsDetailsModel &record) { return int(record.learnerNames.value_or(QStringList{}).size()); }

ParentChild ParentChildOptions::childAt(const ParentsDetailsModel &r, int index) {
    using parent_child_options_detail::at;
    ParentChild c;
    c.index = index;
    c.name = at(r.learnerNames, index);
    c.admissionNumber = at(r.Toelatingsnommers, index);
    c.learnerId = at(r.LIDs, index);
    return c;
}

int ParentChildOptions::positionOf(const ParentsDetailsModel &r, const ParentChild &child) {
    const auto same = [&child](const ParentChild &c) {
        return c.name == child.name && c.admissionNumber == child.admissionNumber && c.learnerId == child.learnerId;
    };
    const int count = childCount(r);
    if (child.index >= 0 && child.index < count && same(childAt(r, child.index)))
        return child.index;
    for (int i = 0; i < count; ++i)
        if (same(childAt(r, i)))
            return i;
    return -1;
}

QString ParentChildOptions::parentRecordId() {
    auto *parents = Di::tryFind<ParentsController>();
    return parents ? parents->parentRecord.get().ID : QString();
}

QString ParentChildOptions::linkedParentId() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->selectedChannel.get().linkToUser : QString();
}

QString ParentChildOptions::schoolId() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->selectedChannel.get().ChannelID : QString();
}

QString ParentChildOptions::missingIdText(const QString &parentRecordId, const QString &schoolId) {
    if (schoolId.isEmpty())
        return QStringLiteral("No school is selected, so no call was sent. Please choose your school and try again.");
    if (parentRecordId.isEmpty())
        return QStringLiteral("Your parent details have not loaded yet, so no call was sent. Please try again in a moment.");
    return {};
}

std::optional<qint64> ParentChildOptions::wholeNumber(const QString &text) {
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,18}$"));
    const QString t = text.trimmed();
    if (!whole.match(t).hasMatch())
        return std::nullopt;
    return t.toLongLong();
}

QCoro::Task<bool> ParentChildOptions::callLearner(QString admissionNumber, QString parentRecordId, QString schoolId) {
    const LearnerSignoutService::CallOutcome out = co_await callLearnerOutcome(admissionNumber, parentRecordId, schoolId);
    co_return out.called;
}

QCoro::Task<LearnerSignoutService::CallOutcome> ParentChildOptions::callLearnerOutcome(QString admissionNumber, QString parentRecordId,
                                                                                       QString schoolId) {
    const std::optional<qint64> pid = wholeNumber(parentRecordId);
    const std::optional<qint64> sid = wholeNumber(schoolId);
    if (admissionNumber.trimmed().isEmpty() || !pid || !sid)
        co_return LearnerSignoutService::CallOutcome{};
    const LearnerSignoutService::CallOutcome out = co_await LearnerSignoutService::parentCallLearner(admissionNumber, *pid, *sid);
    co_return out;
}

QCoro::Task<ParentChildOptions::CallAllResult> ParentChildOptions::callAll(QList<ParentChild> children, QString parentRecordId,
                                                                           QString schoolId) {
    CallAllResult out;
    for (const ParentChild &c : children) {
        if (c.admissionNumber.isEmpty())
            continue;
        out.calledNames.append(c.name);
        const LearnerSignoutService::CallOutcome call = co_await callLearnerOutcome(c.admissionNumber, parentRecordId, schoolId);
        if (call.called) {
            ++out.successes;
            continue;
        }
        ++out.failures;
        if (call.noReply)
            ++out.unconfirmed;
    }
    co_return out;
}

QString ParentChildOptions::partialSuccessText(const CallAllResult &r) {
    if (r.unconfirmed == 0)
        return QStringLiteral("%1 learner(s) called successfully, %2 failed").arg(r.successes).arg(r.failures);
    const int refused = r.failures - r.unconfirmed;
    QString t = QStringLiteral("%1 learner(s) called successfully, ").arg(r.successes);
    if (refused > 0)
        t += QStringLiteral("%1 failed, ").arg(refused);
    return t + QStringLiteral("%1 could not be confirmed (no reply came in time: please check with the school before calling "
                              "again)")
                   .arg(r.unconfirmed);
}

QString ParentChildOptions::noneCalledText(const CallAllResult &r) {
    const int refused = r.failures - r.unconfirmed;
    if (r.unconfirmed == 0)
        return QStringLiteral("No learner was called: %1 call(s) failed. Please try again.").arg(r.failures);
    if (refused == 0)
        return QStringLiteral("No reply came in time: %1 learner(s) may have been called. Please check with the school before "
                              "calling again.")
            .arg(r.unconfirmed);
    return QStringLiteral("No learner was confirmed as called: %1 failed, %2 could not be confirmed (no reply came in time). "
                          "Please check with the school before calling again.")
        .arg(refused)
        .arg(r.unconfirmed);
}

LearnersModal ParentChildOptions::alternatePickupRecord(const ParentChild &child) {
    LearnersModal l;
    const QStringList words = child.name.split(QLatin1Char(' '));
    l.name = words.value(0);
    l.surname = words.size() > 1 ? words.mid(1).join(QLatin1Char(' ')) : QStringLiteral("");
    l.toelatingsnommer = child.admissionNumber;
    l.fullName = child.name;
    return l;
}
