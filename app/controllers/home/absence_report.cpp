/*
 * Keeps one learner's absence form while it is being filled in and turns it into a single
 * daily-activity request. loadReasons fills the list that chooseReason matches against, and attach
 * keeps a picture once it has passed the check. submit then encodes the picture, has requestMap
 * build the map, and leaves what became of it in the fields the last... getters read. The object
 * can be destroyed while a coroutine waits, so a QPointer is tested after each co_await before
 * members are touched.
 */
#include "absence_report.h"

#include <QPointer>
#include <optional>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/parents_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/clock.h"
#include "core/di.h"
#include "models/home/going_home_codes.h"
#include "models/identity/parents_details_model.h"
#include "services/home/parent_child_service.h"
#include "services/learners/class_service.h"
#include "services/learners/sasams_service.h"
#include "utils/network/base64_field.h"

AbsenceReport::AbsenceReport(qint64 learnerId, QObject *parent) : QObject(parent), m_learnerId(learnerId) {
    auto *parents = Di::tryFind<ParentsController>();
    // "Unknown" doubles as the marker tested below, so it must stay the same text in both places.
    m_learnerName = parents ? GoingHomeCodes::currentLearnerName(parents->parentRecord.get(), learnerId) : QStringLiteral("Unknown");
    // A learner reporting their own absence has no parent record: their own record names them.
    if (m_learnerName == QLatin1String("Unknown"))
        if (auto *users = Di::tryFind<UserController>()) {
            const LearnersModal &me = users->learnerRecord.get();
            // toLongLong gives 0 for text that is no number; without this flag an id such as "abc"
            // would match a learnerId of 0.
            bool number = false;
            if (!me.fullName.trimmed().isEmpty() && me.id.trimmed().toLongLong(&number) == learnerId && number)
                m_learnerName = me.fullName.trimmed();
        }
}

// Each default has the same number as id and reasonId, so choosing "Family Emergency" sends
// reasonId "3".
QList<SasamsAbsentReasonsModel> AbsenceReport::defaultReasons() {
    const auto make = [](const char *id, const char *en, const char *af) {
        SasamsAbsentReasonsModel r;
        r.id = QString::fromLatin1(id);
        r.reasonId = QString::fromLatin1(id);
        r.reason = QString::fromLatin1(en);
        r.reasonAfr = QString::fromLatin1(af);
        r.status = QStringLiteral("Active");
        return r;
    };
    return {make("1", "Sick", "Siek"), make("2", "Doctor Appointment", "Dokter Afspraak"),
            make("3", "Family Emergency", "Familie Noodgeval")};
}

QCoro::Task<> AbsenceReport::loadReasons() {
    QPointer alive(this);
    const std::optional<QList<SasamsAbsentReasonsModel>> loaded = co_await SasamsService::tryFetchSasamsAbsentReasonsDropdown();
    if (!alive)
        co_return;
    m_loadFailed = !loaded.has_value();
    m_reasons = loaded && !loaded->isEmpty() ? *loaded : defaultReasons();
    m_loaded = true;
    // A reason chosen before this load stays, with its id, even if the new list does not hold it.
    // The list cannot be empty here, since the defaults have filled it.
    if (m_reason.isEmpty() && !m_reasons.isEmpty()) {
        m_reason = m_reasons.first().reason;
        m_reasonId = m_reasons.first().reasonId;
    }
    emit changed();
}

void AbsenceReport::chooseReason(const QString &text) {
    if (text.isEmpty() || m_reasons.isEmpty())
        return;
    // Starts at the first entry so that there is an id even without a match: with the defaults,
    // the text "Other" is kept as the reason and gets reasonId "1".
    const SasamsAbsentReasonsModel *match = &m_reasons.first();
    for (const SasamsAbsentReasonsModel &r : m_reasons)
        if (r.reason == text) {
            match = &r;
            break;
        }
    m_reason = text;
    m_reasonId = match->reasonId;
    emit changed();
}

QString AbsenceReport::attach(const QByteArray &bytes, const QString &name) {
    const QString problem = ParentChildService::pictureProblem(bytes);
    // A picture that is turned down leaves the one attached earlier in place, and changed() is not
    // emitted.
    if (!problem.isEmpty())
        return problem;
    m_attachment = bytes;
    m_attachmentName = name;
    emit changed();
    return {};
}

void AbsenceReport::clearAttachment() {
    m_attachment.clear();
    m_attachmentName.clear();
    emit changed();
}

// The text carries no zone offset, so the time is made local first: 06:30 UTC at UTC+2 reads
// 08:30:00.000.
QString AbsenceReport::isoLocal(const QDateTime &t) {
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

Json AbsenceReport::requestMap(const QDateTime &now) const {
    // Encodes on the calling thread; submit awaits Base64Field instead and passes the finished
    // text to the other overload.
    return requestMap(now, m_attachment.isEmpty() ? std::string() : m_attachment.toBase64().toStdString(), m_attachmentName);
}

Json AbsenceReport::requestMap(const QDateTime &now, std::string image, const QString &imageName) const {
    QString teacher;
    if (auto *channels = Di::tryFind<ChannelController>())
        teacher = channels->selectedChannel.get().linkToUser;
    // The reason's text goes out under two keys. A null reasonId or teacher, as when no
    // ChannelController is registered, is sent as "".
    Json m{{"LID", QString::number(m_learnerId)},
           {"reason", m_reason},
           {"reasonId", m_reasonId.isNull() ? QStringLiteral("") : m_reasonId},
           {"notes", m_note.trimmed()},
           {"absent", "1"},
           {"absentReason", m_reason},
           {"startTime", isoLocal(now)},
           {"endTime", isoLocal(now.addSecs(24 * 3600))},
           {"TID", teacher.isNull() ? QStringLiteral("") : teacher},
           {"notifyParents", "0"}};
    // Without a picture both keys are left out, not sent empty.
    if (!image.empty()) {
        m["sickNoteImage"] = std::move(image);
        m["sickNoteImageName"] = imageName.isEmpty() ? QStringLiteral("sick_note.jpg") : imageName;
    }
    return m;
}

QCoro::Task<bool> AbsenceReport::submit() {
    QPointer alive(this);
    // Cleared before the first early return, so a submit that sends nothing does not show the
    // result of the one before.
    m_noReply = false;
    m_keptOffline = false;
    m_refusal.clear();
    m_refusalShown = false;
    // A learner without a valid id (none chosen, or a stored id that is not a number) would be
    // reported as learner "0": nothing is sent.
    if (m_reason.isEmpty() || m_learnerId <= 0)
        co_return false;
    // Taken before the encoding wait, so the 24 hours start when submit was called.
    const QDateTime now = Clock::now();
    // The picture as it was when sent: one attached or taken away meanwhile is not mixed in.
    const QString imageName = m_attachmentName;
    std::string image = co_await Base64Field::encode(m_attachment);
    if (!alive)
        co_return false;
    Json params = requestMap(now, std::move(image), imageName);
    const ClassService::Sent sent = co_await ClassService::sendDailyActivity(std::move(params));
    // The caller still gets the answer, but the result fields went with the object.
    if (!alive)
        co_return sent.ok;
    m_noReply = sent.outcomeUnknown;
    m_keptOffline = sent.ok && sent.queued;
    // A missing reply is no refusal: m_refusal stays empty then, and m_noReply alone tells the two
    // kinds of false apart.
    if (!sent.ok && !sent.outcomeUnknown) {
        m_refusal = sent.message.trimmed();
        m_refusalShown = sent.refusalShown;
    }
    co_return sent.ok;
}
