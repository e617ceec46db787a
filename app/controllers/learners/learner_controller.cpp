#include "controllers/learners/learner_controller.h"

#include <QPointer>
#include <memory>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "models/record_fields.h"
#include "services/learners/learner_service.h"
#include "services/learners/school_directory.h"
#include "utils/data_cache_manager.h"
#include "utils/http_service.h"
#include "utils/off_thread_reader.h"
#include "utils/type_util.h"

namespace learner_controller_detail {
// The learners of a list; none when one of them cannot be read.
std::optional<QList<LearnersModal>> readAll(const Json &list) {
    try {
        return readList<LearnersModal>(list, QStringLiteral("getChannelLearners"), OnBadItem::Fail);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchLearners: exception: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// The learners of the offline copy: one that no longer reads (an older version's record, a
// damaged item) is left out, so the others are still shown.
std::optional<QList<LearnersModal>> readKept(const Json &list) {
    try {
        return readList<LearnersModal>(list, QStringLiteral("learners offline copy"), OnBadItem::Skip);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("fetchLearners: offline copy unreadable: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// A reply read on a worker: its learners and the items themselves for the offline cache (so the
// window's thread copies nothing large).
struct Read {
    std::optional<QList<LearnersModal>> learners;
    std::shared_ptr<Json> items; // shared: the result is handed over without copying the items
};
Read readAndKeep(Json &&list) {
    std::optional<QList<LearnersModal>> learners = readAll(list);
    return Read{std::move(learners), std::make_shared<Json>(std::move(list))};
}

// The learner controller's part of a school switch.
QCoro::Task<> forgetSchool(ChannelsModel) {
    if (auto *c = Di::tryFind<LearnerController>())
        c->forgetSchool();
    co_return;
}
} // namespace learner_controller_detail

void LearnerController::onInit() {
    if (auto *channels = Di::tryFind<ChannelController>())
        channels->setSchoolSwitchStep(ChannelController::SchoolSwitchStep::Learners, this,
                                      &learner_controller_detail::forgetSchool);
    UserController::clearOnSignOut(this, &LearnerController::forgetSchool,
                                   {&channelLearners, &selectedLearner, &learnerNotes, &learnerMerits});
}

void LearnerController::forgetSchool() {
    ++m_forgets;
    channelLearners.set({});
    selectedLearner.set(LearnersModal());
    learnerNotes.set({});
    learnerMerits.set({});
    offlineMessage.set(std::nullopt);
    isLoading.set(false);
}

std::optional<QString> LearnerController::selectedClassType() {
    // The tab is the one chosen on My Classes, not a place in the school's list of types.
    auto *misc = Di::tryFind<MiscellaneousController>();
    const int tab = misc ? misc->selectedTab.get() : -1;
    const std::optional<QString> id = MiscellaneousController::classTypeOfTab(tab);
    if (!id)
        Console::line(QStringLiteral("Warning: Could not get class type: ") +
                      (misc ? QStringLiteral("no class type at tab ") + QString::number(tab) : QStringLiteral("no home panel state")));
    return id;
}

QCoro::Task<> LearnerController::fetchLearners() {
    QPointer<LearnerController> alive(this);
    isLoading.set(true);
    offlineMessage.set(std::nullopt);
    const QString sid = SchoolDirectory::selectedSid();
    if (sid.isEmpty()) {
        isLoading.set(false);
        co_return;
    }
    const QString key = cacheKey(sid);
    // Another school's learners (or the last user's) must not land in this list.
    const quint64 forgets = m_forgets;
    auto stale = [this, sid, forgets] { return forgets != m_forgets || SchoolDirectory::selectedSid() != sid; };
    bool fromCache = true;
    const bool online = co_await HttpService::isInternetConneced();
    if (!alive || stale())
        co_return;
    if (online) {
        Json params{{"channelId", sid}};
        CallOptions o;
        o.shouldShowPopup = false;
        GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("getChannelLearners"), o);
        if (!alive || stale())
            co_return;
        // A refusal is a failed load too: it must not replace the offline copy with nothing.
        if (r.accepted()) {
            fromCache = false;
            if (r.value.is_array()) {
                learner_controller_detail::Read read =
                    co_await OffThreadReader::read(std::move(r.value), &learner_controller_detail::readAndKeep);
                if (!alive || stale())
                    co_return;
                if (read.learners) {
                    // Replaced without comparing ten thousand records first.
                    channelLearners.mutate([&read](QList<LearnersModal> &l) { l = std::move(*read.learners); });
                    // The list is shown while its offline copy is still being written.
                    fireAndForget(DataCacheManager::cacheData(std::move(*read.items), key, sid, kCacheTtlMinutes,
                                                              UserController::signedInId()),
                                  QStringLiteral("learners offline copy"));
                } else {
                    // A learner it cannot read: no list was had, so the offline copy is shown as
                    // for a failed request, not an empty school.
                    fromCache = true;
                }
            } else if (r.value.is_null()) {
                channelLearners.set({});
            } else {
                // Learners of another shape (one map, a text) are a reply it cannot read, not an
                // empty school: the offline copy is shown as for a failed request.
                Console::line(QStringLiteral("Error fetching learners: the learners are a ") + TypeUtil::typeName(r.value) +
                              QStringLiteral(", not a list"));
                fromCache = true;
            }
        } else {
            Console::line(QStringLiteral("Error fetching learners: ") + (r.delivered() ? r.refusal : r.error));
        }
    }
    if (!alive)
        co_return;
    if (fromCache) {
        std::optional<CachedDataResult> cached = co_await DataCacheManager::getCachedDataOffThread(key);
        if (!alive || stale())
            co_return;
        // The school's list as another user was given it is not this user's to see.
        if (cached && cached->userId && *cached->userId != UserController::signedInId())
            cached.reset();
        std::optional<QList<LearnersModal>> read;
        if (cached && cached->data.is_array())
            read = co_await OffThreadReader::read(std::move(cached->data), &learner_controller_detail::readKept);
        if (!alive || stale())
            co_return;
        if (read) {
            channelLearners.set(*read);
            offlineMessage.set(cached->stalenessWarning());
        } else {
            channelLearners.set({});
            offlineMessage.set(QStringLiteral("No learner data available offline"));
        }
    }
    isLoading.set(false);
}

QCoro::Task<QList<LearnerNotesModel>> LearnerController::fetchLearnerNotesModel(QString learnerId, QString teacherId,
                                                                                 QString KID) {
    QPointer<LearnerController> alive(this);
    const std::optional<QList<LearnerNotesModel>> notes = co_await loadLearnerNotesModel(learnerId, teacherId, KID);
    co_return notes.value_or(QList<LearnerNotesModel>());
}

QCoro::Task<std::optional<QList<LearnerNotesModel>>> LearnerController::loadLearnerNotesModel(QString learnerId, QString teacherId,
                                                                                              QString KID) {
    QPointer<LearnerController> alive(this);
    const quint64 forgets = m_forgets;
    const auto notes = co_await LearnerService::fetchLearnerNotesModel(learnerId, KID, teacherId, selectedClassType());
    if (!alive || forgets != m_forgets || !notes)
        co_return notes;
    learnerNotes.set(*notes);
    update();
    co_return notes;
}

QCoro::Task<bool> LearnerController::updateLearnerNotesModel(QString noteId, QString text, std::optional<QString> notesTID) {
    QPointer<LearnerController> alive(this);
    const LearnerNoteUpdate sent = co_await updateLearnerNotesWrite(std::move(noteId), std::move(text), std::move(notesTID));
    co_return sent.ok;
}

QCoro::Task<LearnerNoteUpdate> LearnerController::updateLearnerNotesWrite(QString noteId, QString text,
                                                                          std::optional<QString> notesTID) {
    QPointer<LearnerController> alive(this);
    Json params{{"notes", text}, {"ID", noteId}};
    if (notesTID)
        params["notesTID"] = *notesTID;
    const LearnerNoteUpdate sent = co_await LearnerService::sendLearnerNotesUpdate(std::move(params));
    if (alive)
        update();
    co_return sent;
}

QCoro::Task<QList<LearnerMeritsModel>> LearnerController::fetchLearnerMerits(QString learnerId) {
    QPointer<LearnerController> alive(this);
    const std::optional<QList<LearnerMeritsModel>> merits = co_await loadLearnerMerits(std::move(learnerId));
    co_return merits.value_or(QList<LearnerMeritsModel>());
}

QCoro::Task<std::optional<QList<LearnerMeritsModel>>> LearnerController::loadLearnerMerits(QString learnerId) {
    QPointer<LearnerController> alive(this);
    const quint64 forgets = m_forgets;
    const std::optional<QList<LearnerMeritsModel>> merits = co_await LearnerService::fetchLearnerMerits(learnerId, selectedClassType());
    if (!alive || forgets != m_forgets || !merits) // a failed read leaves the merits held
        co_return merits;
    learnerMerits.set(*merits);
    update();
    co_return merits;
}

QCoro::Task<LearnerController::LearnerUpdate> LearnerController::updateLearner(QString learnerId, QString name, QString surname) {
    QPointer<LearnerController> alive(this);
    Json params{{"ID", learnerId}};
    if (!name.isEmpty())
        params["Name"] = name;
    if (!surname.isEmpty())
        params["Surname"] = surname;
    const LearnerNoteUpdate sent = co_await LearnerService::sendUpdateLearner(std::move(params));
    if (alive)
        update();
    if (sent.ok)
        co_return sent.queued ? LearnerUpdate::Queued : LearnerUpdate::Saved;
    if (sent.refusalShown)
        co_return LearnerUpdate::Refused;
    co_return sent.outcomeUnknown ? LearnerUpdate::NoReply : LearnerUpdate::NotSaved;
}
