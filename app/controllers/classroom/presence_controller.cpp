/*
 * Records a teacher's presence, sign-out, early departure or leave request in two halves joined by
 * a signature. markAsPresent takes a position, fixes the date and time in a Pending and opens the
 * signature sheet; the sheet's callback then starts completePresence, which sends the record and
 * saves it in KvStore once it is taken. setSignatureSheet must have supplied a sheet beforehand,
 * or the step ends without one. One flag is on during the fix and another during the sending, and
 * both redraw the screens. The saved reason and message are given back only to the user and school
 * they were stored for.
 */
#include "presence_controller.h"

#include <QDateTime>
#include <QPointer>
#include <cmath>
#include <exception>
#include <memory>

#include "controllers/channels/channel_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "plugins/i_geolocation.h"
#include "plugins/i_permissions.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "services/app_navigation.h"
#include "services/classroom/presence_range.h"
#include "services/classroom/teacher_presence_service.h"
#include "stores/kv_store.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"

namespace presence_controller_detail {
QString selectedSchoolId() {
    auto *c = Di::tryFind<ChannelController>();
    return c ? c->selectedChannel.get().ChannelID : QString();
}

// One sheet for the whole program, empty until setSignatureSheet fills it; markAsPresent tests for
// that before calling it.
PresenceController::SignatureSheet &sheet() {
    static PresenceController::SignatureSheet s;
    return s;
}

// One fix within the time limit; throws with a readable text when there is none.
QCoro::Task<GeoPosition> takeFix(int timeLimitMs) {
    // Without a permissions plug-in the check is skipped and the position is simply asked for.
    if (auto permissions = Plugins::get<IPermissions>()) {
        const PermissionStatus status = co_await permissions->status(Permission::Location);
        // Only the two denials stop here; any other status goes on to the position call.
        if (status == PermissionStatus::Denied || status == PermissionStatus::PermanentlyDenied)
            throw PluginError(PluginError::kRefused, QStringLiteral("Location permission denied"));
    }
    auto geo = Plugins::get<IGeolocation>();
    if (!geo)
        throw PluginError::unavailable(QStringLiteral("Geolocation"));
    // The plug-in keeps the limit itself; the race is a second guard against one that does not.
    const std::optional<GeoPosition> fix = co_await withTimeout(geo->currentPosition(timeLimitMs), timeLimitMs + 500);
    // The race waits half a second longer than the limit, but the text names the limit in whole
    // seconds: 10000 ms waits up to 10500 and says "10 seconds".
    if (!fix)
        throw PluginError(PluginError::kFailed, QStringLiteral("No position within %1 seconds").arg(timeLimitMs / 1000));
    // The finite test is needed beside the range tests: a NaN compares false with everything, so
    // "greater than 90" alone would let it through.
    if (!std::isfinite(fix->latitude) || !std::isfinite(fix->longitude) || std::fabs(fix->latitude) > 90 ||
        std::fabs(fix->longitude) > 180)
        throw PluginError(PluginError::kFailed, QStringLiteral("The position source gave an invalid position"));
    co_return *fix;
}

// Without a channel controller this is an empty profile.
ChannelInfoModel schoolProfile() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->channelInfo.get() : ChannelInfoModel{};
}

// A text of spaces counts as blank; any other text is passed on untrimmed.
QString orZero(const QString &text) { return text.trimmed().isEmpty() ? QStringLiteral("0") : text; }

// Declared ahead because presenceRecord uses it above its definition.
TeacherPresenceService::Record record(const PresenceController::Pending &pending, const PresenceController::Signature &signature);
} // namespace presence_controller_detail

void PresenceController::setSignatureSheet(SignatureSheet sheet) { presence_controller_detail::sheet() = std::move(sheet); }

// Creates the controller on the first call and registers it permanently; later calls get the same
// one, so its flags are shared by all screens that use it.
PresenceController &PresenceController::ensure() {
    if (auto *c = Di::tryFind<PresenceController>())
        return *c;
    return Di::putPermanent<PresenceController>();
}

QCoro::Task<> PresenceController::markTeacherPresence(QString teacherId) {
    co_await markAsPresent(teacherId, PresenceReason::isPresent);
}

QCoro::Task<> PresenceController::markTeacherSignedOut(QString teacherId) {
    co_await markAsPresent(teacherId, PresenceReason::signOut);
}

QCoro::Task<> PresenceController::markTeacherAbsent(QString teacherId) {
    co_await markAsPresent(teacherId, PresenceReason::leaveRequest);
}

// For a reason "Dentist" with CPTD this gives "Early Departure : (Dentist) : is For CPTD :
// (true)".
QString PresenceController::earlyDepartureMessage(bool isForCptd, const QString &reason) {
    return QStringLiteral("Early Departure : (") + reason + QStringLiteral(") : is For CPTD : (") +
           (isForCptd ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")");
}

// The busy check comes first so that a refused second attempt leaves the loading flag alone.
// markAsPresent checks once more on its own.
QCoro::Task<> PresenceController::markTeacherEarlyDeparture(QString teacherId, bool isForCptd, QString reason) {
    if (refuseWhileUnderWay())
        co_return;
    if (auto *misc = Di::tryFind<MiscellaneousController>()) {
        misc->isLoading.set(false);
        misc->update();
    }
    // Takes the place of "Marked via app" at the start of the record's note.
    std::optional<QString> message = earlyDepartureMessage(isForCptd, reason);
    co_await markAsPresent(teacherId, PresenceReason::earlyDeparture, message);
}

// An id made of spaces counts as missing. The teacher has already been told when this returns
// false, so callers just stop.
bool PresenceController::hasTeacher(const QString &teacherId) {
    if (!teacherId.trimmed().isEmpty())
        return true;
    Console::line(QStringLiteral("Error in _markAsPresent: no teacher linked to this school membership"));
    TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Your teacher record at this school could not be found."), 4000);
    return false;
}

// True means the caller must stop; the message is already on screen.
bool PresenceController::refuseWhileUnderWay() const {
    if (!isUnderWay())
        return false;
    Console::line(QStringLiteral("Error in _markAsPresent: another presence step is still under way"));
    TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Your presence is still being recorded. Please wait."), 4000);
    return true;
}

void PresenceController::setRecording(bool on) {
    m_recording = on;
    update(); // the presence screens draw their buttons off meanwhile
}

void PresenceController::setTakingFix(bool on) {
    m_takingFix = on;
    update();
}

// True means that the signature sheet opened, not that the presence was recorded: that is settled
// later in completePresence. Failures are logged and end in false instead of being thrown to the
// caller.
QCoro::Task<bool> PresenceController::markAsPresent(QString teacherId, PresenceReason reason, std::optional<QString> message) {
    // The controller can be destroyed while this coroutine waits for the position, so members may
    // be touched after the wait only while this pointer is set.
    QPointer alive(this);
    if (refuseWhileUnderWay())
        co_return false;
    if (!hasTeacher(teacherId))
        co_return false;
    // The signature is signed on the page the step was asked from: none over another page the
    // teacher opened (or went back to) while the position was taken.
    const QString askedOn = AppNavigation::currentRoute();
    try {
        // Declared outside the inner try so that the position is still there after it.
        std::optional<GeoPosition> taken;
        setTakingFix(true);
        try {
            taken = co_await presence_controller_detail::takeFix(kFixTimeLimitMs);
        } catch (const std::exception &e) {
            // Most desktops have no fix: the teacher is told, not left with a button that did nothing.
            Console::line(QStringLiteral("Error in _markAsPresent: ") + QString::fromUtf8(e.what()));
            if (alive) {
                // Cleared on the failure path too, or the screens would keep showing a fix in
                // progress.
                setTakingFix(false);
                TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Could not get your location. Please try again."), 4000);
            }
            co_return false;
        }
        if (!alive)
            co_return false;
        // Cleared before the page check, whose early return would otherwise leave the flag on.
        setTakingFix(false);
        if (AppNavigation::currentRoute() != askedOn) {
            Console::line(QStringLiteral("Error in _markAsPresent: the page was left while the position was taken"));
            co_return false;
        }
        // There is a value here: when takeFix throws, the catch above has already returned.
        const GeoPosition fix = *taken;
        // One clock reading serves both texts, so date and time cannot fall on different sides of
        // midnight. The presence carries this moment, after the fix, however long the signing or
        // sending takes.
        const QDateTime started = Clock::now();
        // Shared with the callback, because this coroutine ends as soon as the sheet is open and
        // its locals go with it.
        auto pending = std::make_shared<Pending>();
        pending->teacherId = teacherId;
        pending->reason = reason;
        pending->message = message;
        pending->date = started.toString(QStringLiteral("yyyy-MM-dd"));
        pending->time = started.toString(QStringLiteral("HH:mm:ss"));
        pending->latitude = fix.latitude;
        pending->longitude = fix.longitude;
        const SignatureSheet open = presence_controller_detail::sheet();
        // Thrown only to reach the catch at the end, which logs it and returns false.
        if (!open)
            throw std::runtime_error("no signature sheet");
        const QString title = QStringLiteral("Signature for ") + PresenceReasons::statusLabel(reason).toLower();
        QPointer<PresenceController> self(this);
        // The signature may arrive long after this function has returned. If the controller is
        // gone by then, nothing is sent; otherwise completePresence gets its own copy of the
        // pending data and runs unattended.
        const bool opened = open(title, [self, pending](Signature signature) {
            if (self)
                fireAndForget(self->completePresence(*pending, std::move(signature)), QStringLiteral("Teacher presence"));
        });
        if (!opened)
            throw std::runtime_error("the signature sheet could not open");
        co_return true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error in _markAsPresent: ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

// Only the first entry of each list is looked at, and 1 means yes. With no message and a refusal
// signed by a witness the note reads "Marked via app : Refused To Sign : Witness Signed".
QString PresenceController::note(const std::optional<QString> &message, const Signature &signature) {
    QString n = message.value_or(QStringLiteral("Marked via app"));
    if (!signature.refused.isEmpty() && signature.refused.first() == 1)
        n += QStringLiteral(" : Refused To Sign");
    if (!signature.witnessed.isEmpty() && signature.witnessed.first() == 1)
        n += QStringLiteral(" : Witness Signed");
    return n;
}

// Built by the same function as the record completePresence sends, so the two cannot drift apart.
Json PresenceController::presenceRecord(const Pending &pending, const Signature &signature) {
    return presence_controller_detail::record(pending, signature).toParams();
}

TeacherPresenceService::Record presence_controller_detail::record(const PresenceController::Pending &pending,
                                                                   const PresenceController::Signature &signature) {
    using namespace presence_controller_detail;
    // The separator follows every image, the last included: two images A and B give "A,;,B,;,",
    // and none gives an empty text.
    QString images;
    for (const QString &image : signature.images)
        images += image + QStringLiteral(",;,");
    const ChannelInfoModel profile = schoolProfile();
    TeacherPresenceService::Record r;
    r.teacherId = pending.teacherId;
    r.date = pending.date;
    r.time = pending.time;
    r.status = PresenceReasons::statusLabel(pending.reason);
    r.note = PresenceController::note(pending.message, signature);
    r.signature = images;
    // The school's position comes from the profile selected at this moment, with "0" for a blank
    // coordinate; the teacher's comes from the earlier fix.
    r.schoolLat = orZero(profile.sh_lat);
    r.schoolLong = orZero(profile.sh_long);
    r.teacherLat = PresenceRange::coordinateText(pending.latitude);
    r.teacherLong = PresenceRange::coordinateText(pending.longitude);
    return r;
}

// Returns whether the record was taken. Both arguments are by value, since they are still needed
// after the wait.
QCoro::Task<bool> PresenceController::completePresence(Pending pending, Signature signature) {
    QPointer alive(this);
    const TeacherPresenceService::Record record = presence_controller_detail::record(pending, signature);
    // Owner and school are read before the sending because either may change during it. On success
    // these values are stored, not the ones current by then.
    const QString owner = UserController::signedInId();
    const QString school = presence_controller_detail::selectedSchoolId();
    const QString signedOn = AppNavigation::currentRoute(); // the page the presence was signed on
    const SentFor sentFor = SentFor::now();
    // markAsPresent is over once its sheet opens, and the recording flag is off while the teacher
    // signs. Two signed sheets could therefore both arrive here, and the second is turned away.
    if (m_recording) {
        Console::line(QStringLiteral("Failed to mark teacher presence: another record is still being sent"));
        co_return false;
    }
    setRecording(true);
    bool taken = false;
    bool noReply = false;
    QString error;
    try {
        const TeacherPresenceService::Sent sent = co_await TeacherPresenceService::markTeacherPresence(record);
        taken = sent.ok;
        noReply = sent.outcomeUnknown;
    } catch (const std::exception &e) {
        // An exception leaves both taken and noReply false, so it is told as a plain failure, with
        // its text in the log.
        error = QString::fromUtf8(e.what());
    }
    // The controller went away during the sending: the outcome is still returned, but no member is
    // touched and nothing is saved.
    if (!alive)
        co_return taken;
    // Switched off before the outcome is looked at, so each return below leaves the controller
    // ready for another step.
    setRecording(false);
    // Signed out meanwhile, or another school chosen: the presence is still kept as the teacher's
    // at the school it was for, but no message or page reaches the screens of whoever or whichever
    // school is there now (a refusal read as this school's presence not recorded).
    const bool elsewhere = owner.isEmpty() || owner != UserController::signedInId() || !sentFor.stillHere();
    if (!taken) {
        Console::line(QStringLiteral("Failed to mark teacher presence: ") +
                      (!error.isEmpty() ? error
                       : noReply        ? QStringLiteral("no reply came in time")
                                        : QStringLiteral("the school did not record it")));
        // Without a reply the school may have it: the teacher checks before signing again, rather
        // than sending a second record. Nothing is kept on the device either way.
        if (!elsewhere)
            TopSnackBar::error(QStringLiteral("Error"),
                               noReply ? QStringLiteral("No reply came in time: your presence may have been recorded. Please "
                                                        "check with the school before you sign again.")
                                       : QStringLiteral("Your presence was not recorded. Please try again."),
                               4000);
        co_return false;
    }
    setPresenceTime(pending.time);
    setPresenceReason(pending.reason);
    // Must follow setPresenceReason, which writes whoever is signed in and whichever school is
    // selected now. These two lines put back the owner and school the record was sent for.
    KvStore::instance().setString(QString::fromLatin1(kUserKey), owner);
    KvStore::instance().setString(QString::fromLatin1(kSchoolKey), school);
    setPresenceDate(getCurrentDate());
    update();
    // Still true, because the record was taken and saved; only the move to the home page is left
    // out.
    if (elsewhere)
        co_return true;
    Console::line(QStringLiteral("Teacher presence marked successfully."));
    // Only from the page it was signed on: a slow reply replaced whatever page the teacher had
    // gone on to.
    if (AppNavigation::currentRoute() == signedOn)
        fireAndForget(AppNavigation::offNamed(QStringLiteral("/homeSR")), QStringLiteral("/homeSR"));
    co_return true;
}

// The same format as the date in Pending, and the one savedToday relies on when it compares dates
// as plain text.
QString PresenceController::getCurrentDate() { return Clock::now().toString(QStringLiteral("yyyy-MM-dd")); }

// Looks at the date alone; whose presence it is gets checked in getSavedPresenceReason.
bool PresenceController::savedToday() { return KvStore::instance().getString(QString::fromLatin1(kDateKey)) == getCurrentDate(); }

void PresenceController::setPresenceDate(const QString &date) { KvStore::instance().setString(QString::fromLatin1(kDateKey), date); }

void PresenceController::setPresenceTime(const QString &time) { KvStore::instance().setString(QString::fromLatin1(kTimeKey), time); }

// Stores the current user and school along with the reason, since a reason without an owner is
// ignored when read back.
void PresenceController::setPresenceReason(PresenceReason reason) {
    KvStore::instance().setString(QString::fromLatin1(kReasonKey), PresenceReasons::storedText(reason));
    KvStore::instance().setString(QString::fromLatin1(kUserKey), UserController::signedInId());
    KvStore::instance().setString(QString::fromLatin1(kSchoolKey), presence_controller_detail::selectedSchoolId());
}

std::optional<PresenceReason> PresenceController::getSavedPresenceReason() const {
    const QString user = UserController::signedInId();
    const std::optional<QString> owner = KvStore::instance().string(QString::fromLatin1(kUserKey));
    // Nobody signed in, no stored owner or a different owner all mean no saved presence. A missing
    // owner is refused, unlike a missing school below.
    if (user.isEmpty() || !owner || *owner != user)
        return std::nullopt;
    // Another school's presence is not this one's (one saved before schools were kept counts).
    const std::optional<QString> school = KvStore::instance().string(QString::fromLatin1(kSchoolKey));
    if (school && *school != presence_controller_detail::selectedSchoolId())
        return std::nullopt;
    const std::optional<QString> saved = KvStore::instance().string(QString::fromLatin1(kReasonKey));
    if (!saved)
        return std::nullopt;
    return PresenceReasons::fromStoredText(*saved);
}

// Relies on getSavedPresenceReason for the owner and school checks, so another user's date and
// time are read but never shown. A result looks like "Teacher was present on 2024-05-06.
// 07:31:05".
QString PresenceController::getPresenceMessage() const {
    const std::optional<PresenceReason> reason = getSavedPresenceReason();
    const KvStore &kv = KvStore::instance();
    const QString date = kv.getString(QString::fromLatin1(kDateKey));
    const QString time = kv.getString(QString::fromLatin1(kTimeKey));
    QString lead;
    // No saved reason is treated as unknown, which returns an empty text before the date and time
    // are added.
    switch (reason.value_or(PresenceReason::unknown)) {
    case PresenceReason::isPresent: lead = QStringLiteral("Teacher was present on "); break;
    case PresenceReason::signOut: lead = QStringLiteral("Teacher signed out on "); break;
    case PresenceReason::earlyDeparture: lead = QStringLiteral("Teacher left early on "); break;
    case PresenceReason::leaveRequest: lead = QStringLiteral("Teacher requested leave on "); break;
    case PresenceReason::unknown: return QString();
    }
    return lead + date + QStringLiteral(". ") + time;
}
