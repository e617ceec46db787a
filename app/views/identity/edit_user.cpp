#include "edit_user.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <exception>

#include "controllers/forms/k_text_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/learner_controller.h"
#include "controllers/learners/learner_photo.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "plugins/i_camera.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "routes/page_registry.h"
#include "startup/image_memory_cache.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/files/upload_to_server.h"
#include "utils/gateway/sent_for.h"
#include "utils/image_cache/app_image_cache.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/image_orientation_fix.h"
#include "views/identity/identity_snacks.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "utils/urls.h"
#include "widgets/builders/k_network_fade_image.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/style/material_icons.h"
#include "widgets/dialogs/safe_bottom_sheet.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/safe_image.h"
#include "widgets/text/kit_text.h"
#include "widgets/toasts/form_checks.h"

namespace edit_user_detail {
const PageRegistry::Add userPage(QStringLiteral("/EditUser"), [](const RouteCtx &) { return new EditUser(); });
const PageRegistry::Add learnerPage(QStringLiteral("/EditLearner"),
                                    [](const RouteCtx &c) { return new EditLearner(c.recordAs<LearnersModal>()); });
const PageRegistry::Add adminPortalPage(QStringLiteral("/adminPortal"), [](const RouteCtx &) { return new AdminPortalAuth(); });

KTextField *field(const QString &label, KTextController *c, const QString &name, KInputKind kind = KInputKind::Text) {
    KTextFieldOptions o;
    o.controller = c;
    o.keyboardType = kind;
    o.required = true;
    auto *f = new KTextField(label, o);
    f->setObjectName(name);
    return f;
}
QLabel *photoCard(const QString &name) {
    auto *l = KitText::plainLabel(QStringLiteral("Tap to change the photo"));
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setMaximumWidth(300);
    l->setMinimumHeight(200);
    l->setStyleSheet(QStringLiteral("background: #ECEFF1; border-radius: 12px;"));
    return l;
}
void showBytes(QLabel *label, const QByteArray &bytes) {
    QPixmap p;
    if (!p.loadFromData(bytes))
        return;
    // The picked photo takes the place of the stored one shown until now.
    if (auto *stored = label->findChild<QWidget *>(QStringLiteral("storedPhoto"), Qt::FindDirectChildrenOnly)) {
        stored->hide();
        stored->deleteLater();
    }
    label->setPixmap(p.scaled(300, 300, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
}
// The learner's stored photo over the card (the photo proxy, keyed by admission number), with the
// app logo when there is none or it cannot be had. Without an admission number the card keeps its
// "Tap to change the photo" text.
void showStoredPhoto(QLabel *card, const QString &admissionNumber) {
    const QString url = admissionNumber.trimmed().isEmpty() ? QString() : getLearnerImage(admissionNumber.trimmed());
    if (url.isEmpty())
        return;
    SafeImageOptions o;
    o.width = 300;
    o.height = 200;
    o.fit = Qt::KeepAspectRatio;
    o.errorBuilder = [](const QString &) -> QWidget * {
        return SafeImage::asset(QStringLiteral("assets/images/only_logo_trans.png"), {.width = 300, .height = 200, .fit = Qt::KeepAspectRatio});
    };
    SafeImageView *photo = SafeImage::network(url, o);
    photo->setObjectName(QStringLiteral("storedPhoto"));
    photo->setAttribute(Qt::WA_TransparentForMouseEvents); // a press still reaches the card
    auto *lay = new QVBoxLayout(card);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(photo);
}
// `main`: the form's Update, which Enter in its last field presses (the photo's buttons are not).
KButton *button(const QString &text, const QString &name, std::function<void()> onTap, bool main = false, char16_t icon = 0) {
    KButtonOptions o;
    o.onTap = std::move(onTap);
    o.mainAction = main;
    o.icon = icon;
    auto *b = new KButton(text, o);
    b->setObjectName(name);
    b->setAccessibleName(text);
    return b;
}

// A learner's photo is stored and read under the admission number: without one it would go under
// the empty number every such learner shares, never shown for this learner and put over the last
// such upload. Says so and answers true then.
bool refusedWithoutAdmissionNumber(const LearnersModal &learner) {
    if (!learner.toelatingsnommer.trimmed().isEmpty())
        return false;
    IdentitySnacks::show(false, QStringLiteral("Upload Failed"),
                         QStringLiteral("This learner has no admission number, so no photo can be stored. Please add the "
                                        "admission number first."),
                         true);
    return true;
}

// Said when a photo went out and no reply came in time: it may be the stored one now.
QString photoNoReplyText() {
    return QStringLiteral("No reply came in time: the photo may have been uploaded. Please check your connection before "
                          "uploading it again.");
}
// What a user's or learner's form lacks before it may be saved: a name and a surname.
QStringList missingNames(const KTextController *name, const KTextController *surname) {
    QStringList missing;
    if (FormChecks::isBlank(name->text()))
        missing << QStringLiteral("Please enter 'Name'");
    if (FormChecks::isBlank(surname->text()))
        missing << QStringLiteral("Please enter 'Surname'");
    return missing;
}
// The form's field the first of missingNames is about (named `stem` + "Name" or "Surname"), which
// takes the keyboard and says it; false when both are given.
bool toFirstMissingName(QWidget *form, const KTextController *name, const KTextController *surname, const QString &stem) {
    const QStringList missing = missingNames(name, surname);
    if (missing.isEmpty())
        return false;
    const QString field = stem + (FormChecks::isBlank(name->text()) ? QStringLiteral("Name") : QStringLiteral("Surname"));
    KitKeyboard::toRefusedField(form->findChild<KTextField *>(field), missing.first());
    return true;
}
// The page's frame: `body` under the app bar titled `title`.
void pageFrame(QWidget *page, QWidget *body, const QString &title) {
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    outer->addWidget(new CustomAppBar(title, o, page));
}
// The user's stored photo over the card ("/users/" and the stored file name), fading in, with the
// app logo when it cannot be had. Without a stored photo the card keeps its "Tap to change the
// photo" text.
void showStoredUserPhoto(QLabel *card, const QString &foto) {
    const QString name = URLS::encodeSegment(foto.trimmed()); // a name from a reply stays one name
    if (name.isEmpty())
        return;
    KNetworkFadeImageOptions o;
    o.fit = Qt::KeepAspectRatioByExpanding;
    o.radius = 12;
    o.fallback = [] {
        return SafeImage::asset(QStringLiteral("assets/images/only_logo_trans.png"), {.width = 300, .height = 200, .fit = Qt::KeepAspectRatio});
    };
    auto *photo = new KNetworkFadeImage(QStringLiteral("/users/") + name, o);
    photo->setObjectName(QStringLiteral("storedPhoto"));
    photo->setAttribute(Qt::WA_TransparentForMouseEvents); // a press still reaches the card
    auto *lay = new QVBoxLayout(card);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(photo);
}
} // namespace edit_user_detail

EditUser::EditUser(QWidget *parent)
    : QWidget(parent), m_name(new KTextController(QString(), this)), m_surname(new KTextController(QString(), this)),
      m_cell(new KTextController(QString(), this)), m_gender(new KTextController(QString(), this)) {
    using namespace edit_user_detail;
    setObjectName(QStringLiteral("editUser"));
    if (auto *u = Di::tryFind<UserController>()) {
        const UserModel m = u->editedUser.get();
        m_userId = m.id;
        m_name->setText(m.name);
        m_surname->setText(m.surname);
        m_cell->setText(m.cellnr);
        m_gender->setText(m.geslag);
    }
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    m_photo = photoCard(QStringLiteral("editUserPhoto"));
    if (auto *u = Di::tryFind<UserController>())
        showStoredUserPhoto(m_photo, u->editedUser.get().foto);
    m_photo->setAccessibleName(QStringLiteral("Change photo"));
    // The card says "Tap to change the photo": a click, Enter or Space on it starts the change.
    KitAccessibility::setPressable(m_photo, [this] { fireAndForget(changePhoto(), "user photo"); });
    KitAccessibility::pressOnClick(m_photo);
    m_photo->setCursor(Qt::PointingHandCursor);
    auto *photoButton = button(QStringLiteral("Change Photo"), QStringLiteral("editUserChangePhoto"),
                               [this] { fireAndForget(changePhoto(), "user photo"); });
    l->addWidget(m_photo);
    l->addWidget(photoButton);
    l->addWidget(field(QStringLiteral("Name"), m_name, QStringLiteral("editUserName")));
    l->addWidget(field(QStringLiteral("Surname"), m_surname, QStringLiteral("editUserSurname")));
    m_genderDrop = new KDropDown({QStringLiteral("Male"), QStringLiteral("Female")},
                                 [this](const QString &v) { m_gender->setText(v); }, m_gender->text(), QStringLiteral("Gender"));
    m_genderDrop->setObjectName(QStringLiteral("editUserGender"));
    m_genderDrop->setAccessibleName(QStringLiteral("Gender"));
    l->addWidget(m_genderDrop);
    l->addWidget(field(QStringLiteral("Cell Number"), m_cell, QStringLiteral("editUserCell"), KInputKind::Phone));
    m_update = button(QStringLiteral("Update"), QStringLiteral("editUserUpdate"), [this] { fireAndForget(save(), "updateUser"); }, true);
    l->addWidget(m_update);
    l->addStretch();
    pageFrame(this, body, QStringLiteral("Edit User"));
}

QCoro::Task<> EditUser::changePhoto() {
    QPointer<EditUser> alive(this);
    QStringList types;
    types << QStringLiteral("png") << QStringLiteral("jpg") << QStringLiteral("jpeg") << QStringLiteral("webp");
    const auto picked = co_await Uploads::pickFile(types);
    if (!alive || !picked)
        co_return;
    // Upright and at most 600 wide before it leaves the machine.
    const QByteArray prepared = co_await ImageOrientationFix::fixOrientationAndResize(picked->bytes);
    if (!alive)
        co_return;
    edit_user_detail::showBytes(m_photo, prepared);
    auto *m = Di::tryFind<MiscellaneousController>();
    if (!m)
        co_return;
    // Said also once the page has gone (Back), to the same session at the same school only.
    const SentFor sentFor = SentFor::now();
    const MiscellaneousService::PhotoUpload sent = co_await m->uploadImageWrite(
        m_userId, prepared, m_userId + QStringLiteral(".") + QFileInfo(picked->name).suffix(), QStringLiteral("users"));
    if (!alive && !sentFor.stillHere())
        co_return;
    // The picked photo stays on the card, but the user is told it was not stored (or, without a
    // reply, that it may have been).
    if (sent.outcomeUnknown)
        IdentitySnacks::show(false, QStringLiteral("No reply"), edit_user_detail::photoNoReplyText(), true, 6000);
    else if (!sent.ok)
        IdentitySnacks::show(false, QStringLiteral("Upload Failed"), QStringLiteral("Failed to upload photo. Please try again."), true);
}

QCoro::Task<> EditUser::save() {
    QPointer<EditUser> alive(this);
    if (m_saving)
        co_return;
    QStringList missing = edit_user_detail::missingNames(m_name, m_surname);
    if (FormChecks::isBlank(m_gender->text()))
        missing << QStringLiteral("Please add 'Gender'");
    if (!missing.isEmpty()) {
        // The first field to put right has the keyboard once the message is closed.
        if (!edit_user_detail::toFirstMissingName(this, m_name, m_surname, QStringLiteral("editUser")))
            KitKeyboard::toRefusedField(m_genderDrop, missing.first());
        fireAndForget(KPopup::error(missing.join(QLatin1Char('\n'))), "edit user check");
        co_return;
    }
    auto *u = Di::tryFind<UserController>();
    if (!u)
        co_return;
    m_saving = true;
    m_update->setBusy(true);
    UserController::UserChanges changes;
    changes.Name = m_name->text();
    changes.Surname = m_surname->text();
    changes.Geslag = m_gender->text();
    changes.Cell = m_cell->text();
    // The page gone (Back) while the change is out: what became of it is still said, to the same
    // session at the same school only; a failure left unsaid would pass for saved.
    const SentFor sentFor = SentFor::now();
    const UserController::UserUpdate outcome = co_await u->updateUser(m_userId, changes);
    if (!alive && !sentFor.stillHere())
        co_return;
    if (alive) {
        m_saving = false;
        m_update->setBusy(false);
    }
    if (outcome == UserController::UserUpdate::NoReply) {
        // It may have been saved: not told as failed. The page stays with what was typed.
        IdentitySnacks::show(false, QStringLiteral("No reply"),
                             QStringLiteral("No reply came in time: the changes may have been saved. Please check the user "
                                            "before saving again."),
                             false, 6000);
        co_return;
    }
    if (outcome == UserController::UserUpdate::Queued) {
        // Kept offline: the school does not have it yet. The page closes, as the save will send
        // what was typed.
        IdentitySnacks::show(true, QStringLiteral("Saved offline"),
                             QStringLiteral("The user's details will be sent once you are back online."), false, 4000);
        if (alive)
            Navigator::instance().backFrom(this);
        co_return;
    }
    if (outcome != UserController::UserUpdate::Saved) {
        // The page stays with what was typed. A refusal's reason the gateway has shown already.
        if (outcome != UserController::UserUpdate::Refused)
            IdentitySnacks::show(false, QStringLiteral("Update Failed"), QStringLiteral("The user could not be updated. Please try again."));
        co_return;
    }
    IdentitySnacks::show(true, QStringLiteral("Success"), QStringLiteral("User updated successfully"));
    if (alive)
        Navigator::instance().backFrom(this); // only this page, never what was opened over it meanwhile
}

EditLearner::EditLearner(const LearnersModal *given, QWidget *parent)
    : QWidget(parent), m_name(new KTextController(QString(), this)), m_surname(new KTextController(QString(), this)) {
    using namespace edit_user_detail;
    setObjectName(QStringLiteral("editLearner"));
    auto *lc = Di::tryFind<LearnerController>();
    if (given) {
        m_learner = *given;
        if (lc)
            lc->selectedLearner.set(*given);
    } else if (lc) {
        m_learner = lc->selectedLearner.get();
    }
    m_name->setText(m_learner.name);
    m_surname->setText(m_learner.surname);
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    m_photo = photoCard(QStringLiteral("editLearnerPhoto"));
    edit_user_detail::showStoredPhoto(m_photo, m_learner.toelatingsnommer);
    KitAccessibility::setPressable(m_photo, [this] { fireAndForget(changePhoto(), "learner photo"); });
    KitAccessibility::pressOnClick(m_photo);
    m_photo->setCursor(Qt::PointingHandCursor);
    l->addWidget(m_photo);
    l->addWidget(field(QStringLiteral("Name"), m_name, QStringLiteral("editLearnerName")));
    l->addWidget(field(QStringLiteral("Surname"), m_surname, QStringLiteral("editLearnerSurname")));
    l->addWidget(button(QStringLiteral("Update"), QStringLiteral("editLearnerUpdate"), [this] { fireAndForget(save(), "updateLearner"); }, true));
    l->addStretch();
    pageFrame(this, body, QStringLiteral("Edit Learner"));
}

QCoro::Task<> EditLearner::changePhoto() {
    QPointer<EditLearner> alive(this);
    if (edit_user_detail::refusedWithoutAdmissionNumber(m_learner))
        co_return;
    auto *sheet = new QWidget;
    auto *lay = new QVBoxLayout(sheet);
    const struct {
        QString text, name, icon;
    } sources[] = {{QStringLiteral("Photo Library"), QStringLiteral("editLearnerPhotoLibrary"), QStringLiteral("photo_library")},
                   {QStringLiteral("Camera"), QStringLiteral("editLearnerCamera"), QStringLiteral("camera_alt")}};
    for (const auto &source : sources) {
        const QString choice = source.text;
        lay->addWidget(edit_user_detail::button(source.text, source.name, [choice] { KPopup::closeTop(choice); }, false,
                                                MaterialIcons::byName(source.icon)));
    }
    auto shown = SafeBottomSheet::show(sheet);
    // The old photo must not come back from memory while the new one is chosen.
    ImageMemoryCache::clear();
    const QString choice = (co_await std::move(shown)).toString();
    if (!alive)
        co_return;
    if (choice == QLatin1String("Photo Library"))
        co_await fromLibrary();
    else if (choice == QLatin1String("Camera"))
        co_await fromCamera();
}

QCoro::Task<> EditLearner::fromLibrary() {
    QPointer<EditLearner> alive(this);
    try {
        Console::line(QStringLiteral("🔄 EditLearner: Attempting to access gallery..."));
        QStringList types;
        types << QStringLiteral("png") << QStringLiteral("jpg") << QStringLiteral("jpeg") << QStringLiteral("webp");
        const auto picked = co_await Uploads::pickFile(types);
        if (!alive)
            co_return;
        if (!picked) {
            Console::line(QStringLiteral("❌ EditLearner: No image selected from gallery"));
            co_return;
        }
        Console::line(QStringLiteral("✅ EditLearner: Image selected from gallery"));
        co_await processSelectedImage(picked->bytes, picked->name);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ EditLearner: Gallery error: ") + QString::fromUtf8(e.what()));
        if (!alive)
            co_return;
        IdentitySnacks::tinted(QStringLiteral("Gallery Error"), QStringLiteral("Unable to access photo library: ") + QString::fromUtf8(e.what()),
                               IdentitySnacks::Tint::Error, 3000);
    }
}

QCoro::Task<> EditLearner::fromCamera() {
    QPointer<EditLearner> alive(this);
    QString error;
    CapturedImage image;
    try {
        Console::line(QStringLiteral("🔄 EditLearner: Attempting to access mobile camera..."));
        const auto camera = Plugins::get<ICamera>();
        if (!camera)
            throw PluginError::unavailable(QStringLiteral("The camera"));
        image = co_await camera->takePicture();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!alive)
        co_return;
    if (!error.isEmpty()) {
        Console::line(QStringLiteral("❌ EditLearner: Mobile camera error: ") + error);
        IdentitySnacks::tinted(QStringLiteral("Camera Error"), QStringLiteral("Unable to access camera: ") + error, IdentitySnacks::Tint::Error, 4000);
        co_return;
    }
    if (image.bytes.isEmpty()) {
        Console::line(QStringLiteral("❌ EditLearner: No image selected from mobile camera"));
        IdentitySnacks::tinted(QStringLiteral("Camera Access"),
                               QStringLiteral("Camera access was cancelled or failed. Make sure to grant camera permissions."),
                               IdentitySnacks::Tint::Caution, 3000);
        co_return;
    }
    Console::line(QStringLiteral("✅ EditLearner: Image captured successfully from mobile camera"));
    co_await processSelectedImage(image.bytes, QStringLiteral("camera.jpg"));
}

QCoro::Task<> EditLearner::processSelectedImage(QByteArray bytes, QString fileName) {
    QPointer<EditLearner> alive(this);
    if (edit_user_detail::refusedWithoutAdmissionNumber(m_learner))
        co_return;
    Console::line(QStringLiteral("📸 Processing image with orientation fix and resize..."));
    const QByteArray prepared = co_await ImageOrientationFix::fixOrientationAndResize(bytes);
    if (!alive)
        co_return;
    m_processed = prepared;
    edit_user_detail::showBytes(m_photo, prepared);
    auto *m = Di::tryFind<MiscellaneousController>();
    MiscellaneousService::PhotoUpload sent;
    // The page gone (Back) while the photo is out: what became of it is still said and the class
    // lists still take the new photo; but only for the same session at the same school.
    const SentFor sentFor = SentFor::now();
    if (m) {
        const QString name = m_learner.id + QStringLiteral(".") + fileName.section(QLatin1Char('.'), -1);
        Console::line(QStringLiteral("Uploading photo: ") + name);
        // Learner photos are stored and served under the admission number, not the record id: under
        // the id the new photo would never show, or would replace the learner whose number it is.
        const QString number = m_learner.toelatingsnommer.trimmed(); // as the photo address reads it
        sent = co_await m->uploadImageWrite(number, prepared, name, QStringLiteral("learners"));
    }
    if (!sentFor.unchanged())
        co_return;
    if (!sent.ok && !sent.outcomeUnknown) {
        IdentitySnacks::show(false, QStringLiteral("Upload Failed"), QStringLiteral("Failed to upload photo. Please try again."), true);
        co_return;
    }
    // Every cached copy of the old photo goes; class lists ask for the photo again under a new
    // version (also after no reply: the new photo may be the stored one).
    ImageMemoryCache::clear();
    DefaultImageCache::instance().emptyCache();
    CustomCacheManager::instance().emptyCache();
    AppImageCache::clearCache();
    if (auto *classes = Di::tryFind<ClassController>()) {
        classes->refreshRequested.set(true);
        classes->photoVersion.set(Clock::now().toMSecsSinceEpoch());
    }
    if (!sent.ok) {
        IdentitySnacks::show(false, QStringLiteral("No reply"), edit_user_detail::photoNoReplyText(), true, 6000);
        co_return;
    }
    IdentitySnacks::show(true, QStringLiteral("Success"), QStringLiteral("Photo uploaded successfully!"), true, 2000);
    // A name or surname typed and not yet saved would go with the page: it stays for Update.
    if (!alive || m_name->text() != m_learner.name || m_surname->text() != m_learner.surname)
        co_return;
    Clock::singleShot(500, this, [this] { Navigator::instance().backFrom(this); }); // only this page
}

QCoro::Task<> EditLearner::save() {
    QPointer<EditLearner> alive(this);
    if (m_saving)
        co_return;
    QStringList missing = edit_user_detail::missingNames(m_name, m_surname);
    if (!missing.isEmpty()) {
        edit_user_detail::toFirstMissingName(this, m_name, m_surname, QStringLiteral("editLearner"));
        fireAndForget(KPopup::error(missing.join(QLatin1Char('\n'))), "edit learner check");
        co_return;
    }
    auto *lc = Di::tryFind<LearnerController>();
    if (!lc)
        co_return;
    IdentitySnacks::progress(QStringLiteral("Updating"), QStringLiteral("Updating learner information..."), 2000);
    QString id = m_learner.id;
    if (id.isEmpty())
        id = lc->selectedLearner.get().id;
    // Named locals, not temporaries built inside the co_await: GCC 12 mishandles those in a try
    // block and a saved edit corrupted the heap.
    if (id.isNull())
        id = QStringLiteral("");
    const QString name = m_name->text();
    const QString surname = m_surname->text();
    m_saving = true;
    // The page gone (Back) while the update is out: what became of it is still said, a failure
    // left unsaid would pass for saved; but only to the same session at the same school, whose
    // learner it is.
    const SentFor sentFor = SentFor::now();
    try {
        const LearnerController::LearnerUpdate outcome = co_await lc->updateLearner(id, name, surname);
        if (alive)
            m_saving = false;
        if (!sentFor.unchanged())
            co_return;
        if (outcome == LearnerController::LearnerUpdate::NoReply) {
            // It may have been saved: not told as failed. The page stays with what was typed and
            // the class lists are read again.
            if (auto *classes = Di::tryFind<ClassController>())
                classes->refreshRequested.set(true);
            IdentitySnacks::show(false, QStringLiteral("No reply"),
                                 QStringLiteral("No reply came in time: the changes may have been saved. Please check the learner "
                                                "before saving again."),
                                 true, 6000);
            co_return;
        }
        if (outcome == LearnerController::LearnerUpdate::Queued) {
            // Kept offline: the school does not have it yet. The page closes, as the save will
            // send what was typed.
            if (alive)
                Navigator::instance().backFrom(this);
            IdentitySnacks::show(true, QStringLiteral("Saved offline"),
                                 QStringLiteral("The learner's details will be sent once you are back online."), true, 4000);
            co_return;
        }
        if (outcome != LearnerController::LearnerUpdate::Saved) {
            // The page stays with what was typed. A refusal's reason the gateway has shown already.
            if (outcome != LearnerController::LearnerUpdate::Refused)
                IdentitySnacks::show(false, QStringLiteral("Update Failed"),
                                     QStringLiteral("Failed to update learner information. Please try again."), true);
            co_return;
        }
        // Class lists reload, so the corrected name shows there instead of the old one.
        if (auto *classes = Di::tryFind<ClassController>())
            classes->refreshRequested.set(true);
        if (alive)
            Navigator::instance().backFrom(this); // only this page, never what was opened over it meanwhile
        IdentitySnacks::show(true, QStringLiteral("Success"), QStringLiteral("Learner information updated successfully!"), true, 2000);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Update error: ") + QString::fromUtf8(e.what()));
        if (alive)
            m_saving = false;
        if (!sentFor.unchanged())
            co_return;
        IdentitySnacks::show(false, QStringLiteral("Error"), QStringLiteral("An error occurred while updating. Please try again."), true);
    }
}

AdminPortalAuth::AdminPortalAuth(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("adminPortal"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{};
    o.alignBody = Qt::AlignCenter;
    l->addWidget(new CustomAppBar(QStringLiteral("Admin Portal"), o, this));
    if (auto *m = Di::tryFind<MiscellaneousController>())
        fireAndForget(m->createToken(), "createToken");
}
