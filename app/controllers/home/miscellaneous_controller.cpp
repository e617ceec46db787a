/*
 * Keeps shared screen state in observable values and ties it to the HTTP gateway, sign-out and
 * changes of school. onInit creates the scan field and installs the gateway hooks, and onClose
 * removes both. Photo uploads run through uploadImageWrite, which raises isUploading around the
 * service call and lowers it on success and on an exception alike; uploadImage only shortens its
 * answer to a bool.
 */
#include "miscellaneous_controller.h"

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "services/home/miscellaneous_service.h"
#include "utils/http_service.h"
#include "controllers/forms/k_text_controller.h"


void MiscellaneousController::onInit() {
    // Created before the registrations below, whose callback clears this field.
    codeScanEditing = new KTextController(QString(), this);
    // A learner code typed or scanned into the shared field (kept there after a look-up that got
    // no answer) is not left for the next user, nor for another school, where the same code can
    // name another learner.
    UserController::clearOnSignOut(this, &MiscellaneousController::forgetScannedCode);
    ChannelController::onSchoolChanged(this, [this] { forgetScannedCode(); }, false);
    connect(&menuItems, &Notifier::changed, this, [this] {
        Console::line(QStringLiteral("Menu items updated: %1 items").arg(menuItems.get().size()));
        update();
    });
    connect(&selectedMenuItem, &Notifier::changed, this, [this] {
        Console::line(QStringLiteral("Selected menu item changed: %1").arg(selectedMenuItem.get()));
        update();
    });
    // The gateway drives the busy flag and ends the upload flag when a transfer ends.
    auto &hooks = HttpService::instance().hooks();
    // The hooks are held by the HttpService instance and not by this object, so they capture a
    // guarded pointer: a call arriving after the controller is gone does nothing.
    QPointer<MiscellaneousController> self(this);
    hooks.setLoading = [self](bool on) {
        if (self)
            self->isLoading.set(on);
    };
    hooks.clearUploading = [self] {
        if (self)
            self->isUploading.set(false);
    };
}

// A tile's position is not its type id: tab 0 gives "2", tab 1 gives "1" and tab 2 gives "3".
std::optional<QString> MiscellaneousController::classTypeOfTab(int tab) {
    // In the order of My Classes' tiles.
    static const QStringList ids{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3")};
    // Keeps at() within the list; -1 and 3 both end here.
    if (tab < 0 || tab >= ids.size())
        return std::nullopt;
    return ids.at(tab);
}

void MiscellaneousController::forgetScannedCode() {
    // The pointer is null before onInit and after onClose, and a sign-out or school change may
    // still call this.
    if (codeScanEditing)
        codeScanEditing->setText(QString());
}

void MiscellaneousController::onClose() {
    auto &hooks = HttpService::instance().hooks();
    // Emptied so that the gateway no longer holds callbacks meant for a closed controller.
    hooks.setLoading = {};
    hooks.clearUploading = {};
    delete codeScanEditing;
    // Without this, forgetScannedCode would pass its null test and write to a deleted field.
    codeScanEditing = nullptr;
}

QCoro::Task<bool> MiscellaneousController::checkWebview() {
    webviewReady.set(true);
    co_return webviewReady.get();
}

QCoro::Task<bool> MiscellaneousController::createToken() {
    try {
        // Appends on each call, even if the marker is already in the list. Going through mutate
        // changes the held list in place.
        pagesToRefresh.mutate([](QStringList &l) { l.append(QStringLiteral("token")); });
        co_return true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error creating token: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

// The teacher record's ID, else the signed-in user's, else empty.
QString MiscellaneousController::uploaderId() {
    auto *users = Di::tryFind<UserController>();
    if (!users)
        return {};
    const QString teacher = users->teacherRecord.get().id;
    if (!teacher.isEmpty())
        return teacher;
    return users->sessionUser.get().id.isNull() ? QString() : users->sessionUser.get().id;
}

QString MiscellaneousController::selectedSchoolId() {
    auto *channels = Di::tryFind<ChannelController>();
    return channels ? channels->selectedChannel.get().ChannelID : QString();
}

QCoro::Task<bool> MiscellaneousController::uploadImage(QString entityId, QByteArray bytes, QString extension,
                                                        QString uploadCase) {
    QPointer<MiscellaneousController> alive(this);
    const MiscellaneousService::PhotoUpload r =
        co_await uploadImageWrite(std::move(entityId), std::move(bytes), std::move(extension), std::move(uploadCase));
    // Only ok is passed on; a caller that must tell a missing reply from a failure needs
    // uploadImageWrite.
    co_return r.ok;
}

QCoro::Task<MiscellaneousService::PhotoUpload> MiscellaneousController::uploadImageWrite(QString entityId, QByteArray bytes,
                                                                                          QString extension, QString uploadCase) {
    const QString tag = QStringLiteral("MiscellaneousController.uploadImage: ");
    // Taken before the wait, because the upload can end after this controller was destroyed.
    QPointer<MiscellaneousController> alive(this);
    try {
        Console::line(tag + QStringLiteral("Starting upload for ") + uploadCase + QStringLiteral(", ID: ") + entityId);
        Console::line(tag + QStringLiteral("Image size: %1 bytes, extension: ").arg(bytes.size()) + extension);
        isUploading.set(true);
        // The school and uploader ids are read here, as the task is created, so a switch during
        // the transfer does not change them. The bytes and texts are this coroutine's own
        // parameters and live until it ends.
        QCoro::Task<MiscellaneousService::PhotoUpload> upload =
            MiscellaneousService::uploadImageWrite(bytes, extension, uploadCase, entityId, selectedSchoolId(), uploaderId());
        const MiscellaneousService::PhotoUpload result = co_await std::move(upload);
        Console::line(tag + QStringLiteral("Upload result: ") + (result.ok ? QStringLiteral("true") : QStringLiteral("false")));
        // Only the flag needs the controller; the result is returned even when it is gone.
        if (alive)
            isUploading.set(false);
        co_return result;
    } catch (const std::exception &e) {
        Console::line(tag + QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
    }
    // Reached only after an exception. Without it the flag would stay raised, and screens would go
    // on showing an upload that has ended.
    if (alive)
        isUploading.set(false);
    co_return MiscellaneousService::PhotoUpload{};
}
