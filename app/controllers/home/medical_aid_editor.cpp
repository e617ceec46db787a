/*
 * Edits one child's medical aid details, which the parent record holds as parallel lists where one
 * index means the same child in each. The constructor copies that child's texts into values,
 * uploadCard replaces a card address there once a picture is stored, and save sends the set and
 * then writes it into the live record. Both coroutines can outlast the editor: uploadCard checks
 * for that after its wait, while save goes on with copies taken before it.
 */
#include "medical_aid_editor.h"

#include <QPointer>
#include <QUrl>
#include <optional>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/parents_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "models/home/going_home_codes.h"
#include "models/identity/parents_details_model.h"
#include "services/home/parent_child_service.h"
#include "utils/files/upload_to_server.h"
#include "utils/urls.h"
#include "utils/gateway/sent_for.h"

namespace medical_aid_editor_detail {
// A missing list, a negative index or an index past the end all read as empty text, so a record
// with short lists still opens: index 2 of a two-entry list gives "".
QString at(const std::optional<QStringList> &list, int i) {
    return list && i >= 0 && i < list->size() ? list->at(i) : QStringLiteral("");
}
void put(std::optional<QStringList> &list, int i, const QString &value) {
    if (!list)
        list = QStringList{};
    // Grows the list until slot i exists: with one entry and i = 3, three empty texts are appended
    // and the last is then overwritten. A negative i would pass this loop and index before the
    // start, so the caller must rule it out.
    while (list->size() <= i)
        list->append(QStringLiteral(""));
    (*list)[i] = value;
}
// Goes by the leading bytes of the content and not by a file name, so a renamed picture still gets
// the extension that fits its data.
QString extensionOf(const QByteArray &b) {
    if (b.startsWith("\x89PNG"))
        return QStringLiteral("png");
    if (b.startsWith("GIF8"))
        return QStringLiteral("gif");
    if (b.startsWith("RIFF"))
        return QStringLiteral("webp");
    if (b.startsWith("BM"))
        return QStringLiteral("bmp");
    // Also the answer for empty or very short content, as no signature matches it.
    return QStringLiteral("jpg");
}
} // namespace medical_aid_editor_detail

MedicalAidEditor::MedicalAidEditor(const ParentsDetailsModel &r, int childIndex, QObject *parent)
    : QObject(parent), m_index(childIndex) {
    using namespace medical_aid_editor_detail;
    values.name = at(r.medical_aid_names, childIndex);
    values.contactName = at(r.medical_aid_contact_names, childIndex);
    values.contactNumber = at(r.medical_aid_contact_numbers, childIndex);
    values.schema = at(r.medical_aid_schemas, childIndex);
    values.cardFront = at(r.medical_aid_card_fronts, childIndex);
    values.cardBack = at(r.medical_aid_card_backs, childIndex);
    m_storedNumber = at(r.medical_aid_numbers, childIndex);
    m_learnerId = GoingHomeCodes::idOf(at(r.LIDs, childIndex));
    // Worked out once from the stored texts, so the title does not switch from "Add" to "Edit"
    // while the parent types. The stored number is left out of the test, as the card pictures are.
    m_isNew = values.name.isEmpty() && values.contactName.isEmpty() && values.contactNumber.isEmpty() && values.schema.isEmpty();
}

QString MedicalAidEditor::title(const QString &learnerName) const {
    return (m_isNew ? QStringLiteral("Add Medical Aid Information for ") : QStringLiteral("Edit Medical Aid Information for ")) +
           learnerName;
}

QString MedicalAidEditor::cardAddress(const QString &schoolId, const QString &storedName) {
    // Each part is encoded by itself, so a "/" inside an id or name becomes %2F and cannot add a
    // path level. The encoded form is plain ASCII, which Latin-1 converts without loss.
    return URLS::keyMedia() + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(schoolId)) +
           QStringLiteral("/MedicalAid/") + QString::fromLatin1(QUrl::toPercentEncoding(storedName));
}

QCoro::Task<MedicalAidEditor::Outcome> MedicalAidEditor::uploadCard(Side side, QByteArray bytes, QString fileName) {
    QPointer alive(this);
    // An empty text means the picture is acceptable. Testing first means a rejected picture costs
    // no transfer.
    const QString problem = ParentChildService::pictureProblem(bytes);
    if (!problem.isEmpty())
        co_return Outcome{false, problem};
    auto *channels = Di::tryFind<ChannelController>();
    // Read once before the wait: the upload and the address built afterwards use the same school,
    // even if another is selected in between.
    const QString sid = channels ? channels->selectedChannel.get().ChannelID : QString();
    if (sid.isEmpty())
        co_return Outcome{false, QStringLiteral("No channel selected")};
    // For learner 57, the front side and PNG bytes at 1700000000000 ms, the name is
    // medical_aid_57_front_1700000000000.png. The time keeps a replacement card from taking the
    // earlier picture's name.
    Q_UNUSED(fileName);
    // A name of our own: the picked file's name stays on this device.
    const QString name = QStringLiteral("medical_aid_%1_%2_%3.%4")
                             .arg(m_learnerId)
                             .arg(side == Side::Front ? QStringLiteral("front") : QStringLiteral("back"))
                             .arg(Clock::nowMs())
                             .arg(medical_aid_editor_detail::extensionOf(bytes));
    const UploadResult stored = co_await Uploads::upload(name, bytes, UploadCategory::MedicalAid, sid);
    // The editor may have been destroyed during the wait, and values with it; the caller then gets
    // an outcome that is not ok and has no message.
    if (!alive)
        co_return Outcome{};
    // Without a reply the picture may be stored: picking it again would store a second copy.
    if (!stored.ok && stored.outcomeUnknown)
        co_return Outcome{false, QStringLiteral("No reply came in time: the card picture may have been uploaded, but it is not "
                                                "attached. Please check your connection before picking it again.")};
    if (!stored.ok)
        co_return Outcome{false, stored.reason.isEmpty() ? QStringLiteral("Failed to upload the card picture")
                                                         : QStringLiteral("Failed to upload the card picture: ") + stored.reason};
    (side == Side::Front ? values.cardFront : values.cardBack) = cardAddress(sid, stored.name);
    // The new address is so far only in values; the parent record gets it through save().
    co_return Outcome{true, {}};
}

LearnerMedicalAid MedicalAidEditor::request() const {
    LearnerMedicalAid a;
    a.learnerId = QString::number(m_learnerId);
    a.name = values.name;
    // The number is not among the editable values, so the stored one is sent back with the rest
    // instead of an empty one.
    a.number = m_storedNumber;
    a.schema = values.schema;
    a.cardFront = values.cardFront;
    a.cardBack = values.cardBack;
    a.contactNumber = values.contactNumber;
    a.contactName = values.contactName;
    return a;
}

QCoro::Task<MedicalAidEditor::Outcome> MedicalAidEditor::save() {
    QPointer alive(this);
    // Without a positive id there is no learner to address, so this returns before anything is
    // sent.
    if (m_learnerId <= 0)
        co_return Outcome{false, QStringLiteral("This learner's record is incomplete; the medical aid cannot be saved.")};
    // Edits made during the wait must not reach the record as if they had been sent. With these
    // copies the code after the wait reads no member of the editor, so it can finish after the
    // dialog is gone.
    const Values sent = values;
    const qint64 learnerId = m_learnerId;
    LearnerMedicalAid aid = request();
    // Has to be taken before the request goes out, because unchanged() compares the later state
    // with this moment.
    const SentFor sentFor = SentFor::now();
    const LearnerNoteUpdate saved = co_await LearnerService::sendLearnerMedical(std::move(aid));
    // Answered once another school was chosen (or another user signed in): the record held now is
    // that school's, neither read again for this save nor written into.
    const bool here = sentFor.unchanged();
    // Without a reply the school may hold the new details: the parent is told so rather than
    // that the save failed, and the record is read again to show what the school holds.
    if (!saved.ok && saved.outcomeUnknown) {
        // Started without waiting, so the parent gets the message at once. The sent values are not
        // written into the record here, as their fate is unknown.
        if (auto *parents = Di::tryFind<ParentsController>(); parents && here)
            fireAndForget(parents->fetchParentDetailsWithoutRedirect(), QStringLiteral("Parent record"));
        co_return Outcome{false, QStringLiteral("No reply came in time: the medical aid information may have been saved. "
                                                "Please check it before saving again.")};
    }
    if (!saved.ok) {
        Outcome failed{false, saved.reason.isEmpty() ? QStringLiteral("Failed to update medical aid information")
                                                     : QStringLiteral("Failed to update medical aid information: ") + saved.reason};
        failed.told = saved.refusalShown;
        co_return failed;
    }
    // The record may have been reloaded meanwhile: write at this learner's position in it now.
    if (auto *parents = Di::tryFind<ParentsController>(); parents && here) {
        // Looked up by learner id and not by m_index: a child at position 0 when the dialog opened
        // may be at 1 after a reload. If the learner is no longer listed, nothing is written. A
        // save queued offline is ok too, so it also passes through here.
        const int index = positionOf(parents->parentRecord.get(), learnerId);
        if (index >= 0)
            parents->parentRecord.mutate([&](ParentsDetailsModel &r) { writeBack(r, index, sent); });
    }
    // Kept offline, the school does not have the new details yet: the parent is not told they were updated.
    if (saved.queued)
        co_return Outcome{true, QStringLiteral("The medical aid information will be sent once you are back online."), true};
    co_return Outcome{true, QStringLiteral("Medical aid information updated successfully")};
}

// Ids are converted with idOf, as in the constructor, so both sides compare alike. A missing list
// counts as empty, and with a repeated id the first position wins.
int MedicalAidEditor::positionOf(const ParentsDetailsModel &r, qint64 learnerId) {
    const QStringList lids = r.LIDs.value_or(QStringList{});
    for (int i = 0; i < lids.size(); ++i)
        if (GoingHomeCodes::idOf(lids.at(i)) == learnerId)
            return i;
    return -1;
}

void MedicalAidEditor::writeBack(ParentsDetailsModel &r, int i, const Values &v) {
    using medical_aid_editor_detail::put;
    // Stops the -1 of positionOf here, since put() cannot take a negative index.
    if (i < 0)
        return;
    put(r.medical_aid_names, i, v.name);
    put(r.medical_aid_contact_names, i, v.contactName);
    put(r.medical_aid_contact_numbers, i, v.contactNumber);
    put(r.medical_aid_schemas, i, v.schema);
    put(r.medical_aid_card_fronts, i, v.cardFront);
    put(r.medical_aid_card_backs, i, v.cardBack);
}
