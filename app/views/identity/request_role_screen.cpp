#include "request_role_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/http_service.h"
#include "utils/service_helpers.h"
#include "utils/type_util.h"
#include "views/identity/identity_snacks.h"
#include "views/identity/identity_ui.h"
#include "views/identity/parent_to_learner_sheet.h"
#include "views/identity/role_select.h"
#include "views/identity/teacher_invitation_qr_dialog.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_accessibility.h"
#include "utils/gateway/sent_for.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/safe_image.h"
#include "widgets/static/k_divider_with_text.h"
#include "widgets/static/logo_plate.h"
#include "widgets/input/k_text_field.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace request_role_screen_detail {
// A packed picture below "assets/", at the given width (350 unless told), its height by its shape.
SafeImageView *buildImage(const QString &path, int width = 350) {
    SafeImageOptions o;
    o.width = width;
    o.fit = Qt::KeepAspectRatio;
    auto *image = SafeImage::asset(QStringLiteral("assets/") + path, o);
    image->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // its own height, not a share of the page's
    return image;
}

const PageRegistry::Add requestPage(QStringLiteral("/requestRole"), [](const RouteCtx &) { return new RequestRolePage(); });
const PageRegistry::Add onboardingPage(QStringLiteral("/OnboardingRequestRole"),
                                       [](const RouteCtx &) { return new OnboardingRequestRole(); });

ChannelController *channels() { return Di::tryFind<ChannelController>(); }

QCoro::Task<> sheet(QWidget *content, double step, double total) {
    StepSheetOptions o;
    o.currentStep = step;
    o.totalSteps = total;
    co_await KPopup::kShowBottomSheet(content, o);
}
// The wait between the two teacher steps: a spinner dialog for two seconds.
void pauseThenStep2(QPointer<RequestRoleBlock> block) {
    auto *spinner = new QLabel(QStringLiteral("…"));
    spinner->setObjectName(QStringLiteral("teacherStepSpinner"));
    DialogStaticOptions o;
    fireAndForget(KPopup::popUp(QString(), {spinner}, o), "teacher step pause");
    Clock::singleShot(2000, block, [block, shown = QPointer<QLabel>(spinner)] {
        KitModal::close(shown); // only the pause itself: closed already with Escape, nothing else is closed

        if (block)
            block->openEmailStep2();
    });
}
// Back to the school list once the school let the user go; a refused or failed leave stays here.
QCoro::Task<> leaveSchool(QString id, WriteInFlight guard) {
    // Pressed again while the leave is out: the second leave's refusal said "Could not leave" after
    // the first had gone through.
    const std::optional<WriteInFlight::Run> run = guard.start();
    if (!run)
        co_return;
    const QString user = UserController::signedInId();
    if (auto *ch = id.isEmpty() ? nullptr : Di::tryFind<ChannelController>()) {
        const ChannelLeave leave = co_await ch->leaveChannel(id);
        if (UserController::signedInId() != user)
            co_return; // signed out meanwhile: the sign-in screen stays
        if (leave.noReply) {
            // The school may have been left: the picker shows the schools as read again, and the
            // user is not invited to leave a second time as if the first had failed.
            IdentitySnacks::show(false, QStringLiteral("Error"),
                                 QStringLiteral("No reply came in time: you may have left this school. Please check your "
                                                "schools before leaving it again."));
        } else if (!leave.left) {
            // A refusal's reason the gateway has shown already.
            if (!leave.refusalShown)
                IdentitySnacks::show(false, QStringLiteral("Error"), QStringLiteral("Could not leave this school. Please try again."));
            co_return;
        }
    }
    AppNavigation::offAllNamed(QStringLiteral("/SwitchChannels"));
}
} // namespace request_role_screen_detail

RequestRoleBlock::RequestRoleBlock(KTextController *code, KTextController *email, QWidget *parent)
    : QWidget(parent), m_code(code), m_email(email) {
    setObjectName(QStringLiteral("requestRoleBlock"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_select = new RoleSelect(true, this);
    l->addWidget(m_select);
    m_request = IdentityUi::button(QStringLiteral("Request"), 0xFF3279B6, QStringLiteral("requestRoleButton"),
                                   [this] { startRoad(); });
    m_asking.showOn(m_request);
    l->addWidget(m_request);
}

void RequestRoleBlock::startRoad() {
    auto *c = request_role_screen_detail::channels();
    const QString role = c ? c->selectedRole.get().RoleID : QString();
    if (role == QLatin1String("2")) {
        openTeacherChoice();
    } else if (role == QLatin1String("3")) {
        ParentToLearnerSheet::open(m_code, true);
    } else if (role == QLatin1String("4")) {
        const QString sid = c ? c->selectedChannel.get().ChannelID : QString();
        fireAndForget(request_role_screen_detail::sheet(new LearnerLinkSheet(sid), 1, 1), "learner link");
    } else if (role == QLatin1String("9")) {
        // Bus drivers apply through the school's transport office.
        IdentitySnacks::show(false, QStringLiteral("Bus Driver"),
                             QStringLiteral("Driver applications are not available on this device."));
    } else {
        fireAndForget(askSchool(role.isNull() ? QString(QStringLiteral("")) : role), "requestRole");
    }
}

QCoro::Task<> RequestRoleBlock::askSchool(QString roleId) {
    QPointer<RequestRoleBlock> alive(this);
    // A second press while the request is out would leave the administrators two requests.
    const std::optional<WriteInFlight::Run> run = m_asking.start();
    if (!run)
        co_return;
    auto *u = Di::tryFind<UserController>();
    if (!u)
        co_return;
    using Outcome = UserController::RoleRequestOutcome;
    // The page gone (Back) while the request is out: what became of it is still said, to the same
    // session at the same school only; a request not sent left unsaid would pass for sent.
    const SentFor sentFor = SentFor::now();
    const Outcome outcome = co_await u->requestRole(std::move(roleId));
    if (!alive && !sentFor.stillHere())
        co_return;
    // Sent requests, and refusals with the school's reason, are told by the gateway's toast.
    if (outcome == Outcome::NotSent)
        IdentitySnacks::show(false, QStringLiteral("Error"),
                             QStringLiteral("Your request could not be sent. Please try again."));
    else if (outcome == Outcome::NoReply)
        IdentitySnacks::show(false, QStringLiteral("No reply"),
                             QStringLiteral("No reply came in time: your request may have reached the school. Please check "
                                            "before asking again: Request first looks for it among your requests."),
                             false, 6000);
    else if (outcome == Outcome::AskedAlready)
        IdentitySnacks::show(true, QStringLiteral("Request Role"),
                             QStringLiteral("The school has your request for this role. It was not sent again."));
    else if (outcome == Outcome::Queued)
        IdentitySnacks::show(true, QStringLiteral("Saved offline"),
                             QStringLiteral("Your request will be sent once you are back online."));
    else if (outcome == Outcome::NotChecked)
        IdentitySnacks::show(false, QStringLiteral("Error"),
                             QStringLiteral("Your earlier request could not be checked, so nothing was sent. Please try again."));
}

void RequestRoleBlock::openTeacherChoice() {
    using namespace request_role_screen_detail;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("teacherChoiceSheet"));
    auto *l = new QVBoxLayout(w);
    l->addWidget(IdentityUi::text(QStringLiteral("Request Teacher Role"), QStringLiteral("font-weight: 600; font-size: 18px;")));
    l->addWidget(IdentityUi::text(QStringLiteral("Choose how you want to verify your teacher status:")));
    l->addWidget(IdentityUi::button(QStringLiteral("Scan Teacher Invitation"), 0xFF009688, QStringLiteral("scanInvitation"), [] {
        KPopup::closeTop();
        RequestTeacherRoleQR::open();
    }, MaterialIcons::qrCodeScanner));
    l->addWidget(IdentityUi::text(QStringLiteral("Ask an existing teacher for their QR code"), QStringLiteral("color: #616161;")));
    l->addWidget(IdentityUi::text(QStringLiteral("OR"), QStringLiteral("font-weight: 600;")));
    QPointer<RequestRoleBlock> self(this);
    l->addWidget(IdentityUi::button(QStringLiteral("Email Verification"), 0xFF57607A, QStringLiteral("emailVerification"), [self] {
        KPopup::closeTop();
        if (self)
            self->openEmailStep1();
    }, MaterialIcons::byName(QStringLiteral("email"))));
    l->addWidget(IdentityUi::text(QStringLiteral("Verify using your school email address"), QStringLiteral("color: #616161;")));
    fireAndForget(sheet(w, 1, 1), "teacher choice");
}

void RequestRoleBlock::openEmailStep1() {
    using namespace request_role_screen_detail;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("teacherEmailStep1"));
    auto *l = new QVBoxLayout(w);
    l->addWidget(IdentityUi::text(QStringLiteral("Step 1 of 2"), QStringLiteral("font-weight: 600;")));
    l->addWidget(IdentityUi::text(QStringLiteral("Email Address of School Account")));
    KTextFieldOptions o;
    o.controller = m_email;
    o.keyboardType = KInputKind::Email;
    o.required = true;
    auto *f = new KTextField(QStringLiteral("Email Address"), o);
    f->setObjectName(QStringLiteral("schoolEmail"));
    l->addWidget(f);
    QPointer<RequestRoleBlock> self(this);
    QPointer<QWidget> step(w);
    KButton *send = IdentityUi::button(QStringLiteral("Send Code"), 0xFF3279B6, QStringLiteral("sendCode"), [self, step] {
        if (self)
            fireAndForget(self->sendCode(step), "linkAccSend");
    });
    m_sending.showOn(send);
    KitKeyboard::setMainButton(send); // Enter in the address sends the code
    l->addWidget(send);
    fireAndForget(sheet(w, 1, 2), "teacher step 1");
}

void RequestRoleBlock::openEmailStep2() {
    using namespace request_role_screen_detail;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("teacherEmailStep2"));
    auto *l = new QVBoxLayout(w);
    l->addWidget(IdentityUi::text(QStringLiteral("Step 2 of 2"), QStringLiteral("font-weight: 600;")));
    l->addWidget(IdentityUi::text(QStringLiteral("Code was send via email")));
    KTextFieldOptions o;
    o.controller = m_code;
    o.required = true;
    o.keyboardType = KInputKind::Text;
    auto *f = new KTextField(QStringLiteral("Code"), o);
    f->setObjectName(QStringLiteral("verifyCodeField"));
    l->addWidget(f);
    QPointer<RequestRoleBlock> self(this);
    QPointer<QWidget> step(w);
    KButton *verify = IdentityUi::button(QStringLiteral("Verify"), 0xFF3279B6, QStringLiteral("verifyCode"), [self, step] {
        if (self)
            fireAndForget(self->verifyCode(step), "linkAccVerify");
    });
    m_verifying.showOn(verify);
    KitKeyboard::setMainButton(verify); // Enter in the code verifies it
    l->addWidget(verify);
    fireAndForget(sheet(w, 2, 2), "teacher step 2");
}

QCoro::Task<> RequestRoleBlock::sendCode(QPointer<QWidget> sheet) {
    QPointer<RequestRoleBlock> alive(this);
    // A second press while the code is sent would mail a second code and close the next step.
    const std::optional<WriteInFlight::Run> run = m_sending.start();
    if (!run)
        co_return;
    const QString email = m_email ? m_email->text().trimmed() : QString();
    if (email.isEmpty()) {
        const QString problem = QStringLiteral("Please enter Linked Email");
        // The address has the keyboard, and says why, once the dialog is closed.
        if (sheet)
            KitKeyboard::toRefusedField(sheet->findChild<KTextField *>(QStringLiteral("schoolEmail")), problem);
        fireAndForget(KPopup::error(problem), "field check");
        co_return;
    }
    auto *c = request_role_screen_detail::channels();
    if (!c)
        co_return;
    using CodeSend = ChannelServices::CodeSend;
    const CodeSend sent = co_await c->linkAccSend(email, c->selectedRole.get().RoleID);
    if (!alive)
        co_return;
    if (sent == CodeSend::NotSent) // a refusal's reason the gateway has shown already
        IdentitySnacks::show(false, QStringLiteral("Error"), QStringLiteral("The code could not be sent. Please try again."));
    if (sent == CodeSend::NotSent || sent == CodeSend::Refused)
        co_return;
    if (sent == CodeSend::NoReply)
        // The code may be on its way: the code step follows, rather than a second code asked for.
        IdentitySnacks::show(false, QStringLiteral("No reply"),
                             QStringLiteral("No reply came in time: the code may have been mailed. Please check your email "
                                            "before asking for another."),
                             false, 6000);
    // Step 1's sheet only while it is on top: a dialog opened over it, or the page under it once
    // the sheet was closed with Escape, stays. The code was mailed, so step 2 follows either way.
    Navigator::instance().backFrom(sheet);
    request_role_screen_detail::pauseThenStep2(QPointer<RequestRoleBlock>(this));
}

QCoro::Task<> RequestRoleBlock::verifyCode(QPointer<QWidget> sheet) {
    QPointer<RequestRoleBlock> alive(this);
    const std::optional<WriteInFlight::Run> run = m_verifying.start();
    if (!run)
        co_return;
    const QString code = m_code ? m_code->text().trimmed() : QString();
    if (code.isEmpty()) {
        const QString problem = QStringLiteral("Please enter code");
        IdentitySnacks::show(false, QString(), problem);
        if (sheet)
            KitKeyboard::toRefusedField(sheet->findChild<KTextField *>(QStringLiteral("verifyCodeField")), problem);
        co_return;
    }
    auto *c = request_role_screen_detail::channels();
    if (!c)
        co_return;
    const QString email = m_email ? m_email->text().trimmed() : QString();
    const ChannelServices::LinkVerify verified = co_await c->verifyLinkedAccount(email, code, c->selectedRole.get().RoleID);
    if (!alive)
        co_return;
    if (verified == ChannelServices::LinkVerify::NoReply) {
        // The code may have been used: a second Verify would then be refused.
        IdentitySnacks::show(false, QStringLiteral("No reply"),
                             QStringLiteral("No reply came in time: your account may have been linked. Please check your "
                                            "schools and roles before verifying again."),
                             false, 6000);
        co_return;
    }
    if (verified == ChannelServices::LinkVerify::NotVerified) // a refusal's reason the gateway has shown already
        IdentitySnacks::show(false, QStringLiteral("Error"), QStringLiteral("The code could not be checked. Please try again."));
    if (verified != ChannelServices::LinkVerify::Verified)
        co_return;
    Navigator::instance().backFrom(sheet); // step 2's sheet only
    AppNavigation::offAllNamed(QStringLiteral("/home"));
}

LearnerLinkSheet::LearnerLinkSheet(QString schoolId, QWidget *parent) : QWidget(parent), m_schoolId(std::move(schoolId)) {
    using namespace request_role_screen_detail;
    setObjectName(QStringLiteral("learnerLinkSheet"));
    auto *l = new QVBoxLayout(this);
    l->addWidget(IdentityUi::text(QStringLiteral("Link Learner Account"), QStringLiteral("font-weight: 600; font-size: 18px;")));
    l->addWidget(IdentityUi::text(QStringLiteral("Enter your ID number to link your learner account:")));
    m_ctrl = new KTextController(QString(), this);
    KTextFieldOptions o;
    o.controller = m_ctrl;
    o.keyboardType = KInputKind::Number;
    o.hintText = QStringLiteral("ID Number");
    m_id = new KTextField(QStringLiteral("ID Number"), o);
    m_id->setObjectName(QStringLiteral("learnerIdNumber"));
    l->addWidget(m_id);
    // The kit's red for what is wrong with a field: the lighter #D32F2F read at 3.2:1 on the sheet.
    m_error = IdentityUi::text(QString(), QStringLiteral("color: %1; font-size: 12px;").arg(KitColors::red.name()));
    m_error->setObjectName(QStringLiteral("learnerLinkError"));
    m_error->hide();
    l->addWidget(m_error);
    m_link = IdentityUi::button(QStringLiteral("Link Account"), 0xFF3279B6, QStringLiteral("learnerLinkButton"),
                                [this] { fireAndForget(link(), "quickLinkLearner"); });
    KitKeyboard::setMainButton(m_link); // Enter in the ID number links
    l->addWidget(m_link);
}

QCoro::Task<> LearnerLinkSheet::link() {
    QPointer<LearnerLinkSheet> alive(this);
    if (m_busy)
        co_return;
    auto setError = [this](const QString &e) {
        m_error->setText(e);
        m_error->setVisible(!e.isEmpty());
        // Said, not only shown in red under the field: a screen reader hears why nothing was linked.
        if (!e.isEmpty())
            KitAccessibility::announce(m_error);
    };
    const QString idNumber = m_ctrl->text().trimmed();
    if (idNumber.isEmpty()) {
        setError(QStringLiteral("Please enter your ID number"));
        co_return;
    }
    m_busy = true;
    m_link->setBusy(true);
    setError(QString());
    try {
        auto *u = Di::tryFind<UserController>();
        // Never queued offline: the queue's stand-in answer would read as a link, and a later
        // refusal ("Learner not found") would reach no one.
        CallOptions o = ServiceHelpers::unqueuedWrite();
        o.succeededMappingKey = QString();
        Json params{{"UID", u ? u->sessionUser.get().id : QString()}, {"SID", m_schoolId}, {"id_number", idNumber}};
        const GatewayReply r = co_await HttpService::instance().send(std::move(params), QStringLiteral("quickLinkLearner"), o);
        if (!alive)
            co_return;
        m_busy = false;
        m_link->setBusy(false);
        if (!r.refused() && !r.delivered()) {
            if (!r.outcomeUnknown) {
                setError(QStringLiteral("An error occurred. Please try again."));
                co_return;
            }
            // Not "failed": the school may have made the link, and Link pressed again would ask a
            // second time. The user's schools are read again.
            setError(QStringLiteral("No reply came in time: you may have been linked. Please check your schools before "
                                    "linking again."));
            if (auto *c = Di::tryFind<ChannelController>())
                co_await c->refreshChannels();
            co_return;
        }
        const Json reply = r.refused() ? r.refusedReply : r.value;
        const Json &success = TypeUtil::field(reply, "success");
        if (reply.is_object() && success.is_boolean() && success.get<bool>()) {
            const QString name = TypeUtil::toStr(TypeUtil::field(TypeUtil::field(reply, "data"), "learner_name"));
            Navigator::instance().backFrom(this); // only this sheet
            IdentitySnacks::show(true, QStringLiteral("Success"), QStringLiteral("Linked to ") + name);
            AppNavigation::offAllNamed(QStringLiteral("/SwitchChannels"));
            co_return;
        }
        QString message = reply.is_object() ? TypeUtil::toStr(TypeUtil::field(reply, "message")) : QString();
        if (message.isEmpty() && r.refused())
            message = r.refusal; // the school's words as "desc"
        if (message.isEmpty()) {
            // "Not found" only when the school said no to this ID number; an answer that cannot be
            // read is no answer about the learner.
            const bool saidNo = reply.is_object() && success.is_boolean() && !success.get<bool>();
            message = saidNo ? QStringLiteral("Learner not found with this ID number") : QStringLiteral("An error occurred. Please try again.");
        }
        setError(message);
    } catch (const std::exception &) {
        if (!alive)
            co_return;
        m_busy = false;
        m_link->setBusy(false);
        setError(QStringLiteral("An error occurred. Please try again."));
    }
}

RequestRolePage::RequestRolePage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("requestRolePage"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_block = new RequestRoleBlock(new KTextController(QString(), this), new KTextController(QString(), this));
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_block};
    l->addWidget(new CustomAppBar(QStringLiteral("Request Role"), o, this));
}

void OnboardingRequestRole::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The welcome picture only where the page has the height for it: in a short window (800x600)
    // it would push the way on below the window's edge, and the page does not scroll.
    if (m_picture)
        m_picture->setVisible(event->size().height() >= 760);
}

QString OnboardingRequestRole::continueText(const QString &roleDesc) {
    if (roleDesc.isEmpty() || roleDesc == QLatin1String("null"))
        return QStringLiteral("Continue as Guest (limited access)");
    return QStringLiteral("Continue as a ") + roleDesc;
}

OnboardingRequestRole::OnboardingRequestRole(QWidget *parent) : QWidget(parent) {
    using namespace request_role_screen_detail;
    setObjectName(QStringLiteral("onboardingRequestRole"));
    // The page's own light grey-blue, drawn from its style sheet (a plain widget draws none without
    // being told to).
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#onboardingRequestRole { background: #CBD0D6; }"));
    if (auto *u = Di::tryFind<UserController>())
        u->isFromOnboarding.set(true);
    auto *c = channels();
    const auto school = c ? c->selectedChannel.get() : ChannelsModel();
    // A page column in a wide window, not buttons across the whole screen.
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(this);
    column->setMaximumWidth(KitLayout::maxPageWidth);
    outer->addWidget(column);
    auto *l = new QVBoxLayout(column);
    l->setContentsMargins(24, 24, 24, 24);
    auto *logo = buildImage(QStringLiteral("images/new_logo_desc.png"), 100);
    logo->setObjectName(QStringLiteral("onboardingLogo"));
    logo->setAccessibleName(QStringLiteral("Quorvale"));
    auto *logoRow = new QHBoxLayout;
    logoRow->addStretch();
    // On a white plate in dark mode, where its indigo name and line all but vanished.
    auto *plate = LogoPlate::around(logo);
    plate->setObjectName(QStringLiteral("onboardingLogoPlate"));
    logoRow->addWidget(plate);
    l->addLayout(logoRow);
    l->addWidget(IdentityUi::text(QStringLiteral("Welcome to ") + school.SchoolName, QStringLiteral("font-weight: 700; font-size: 24px;")));
    auto *picture = buildImage(QStringLiteral("onboarding/guy_on_pencil.png"));
    m_picture = picture;
    picture->setObjectName(QStringLiteral("onboardingImage"));
    picture->setAccessibleName(QStringLiteral("A person sitting on a pencil"));
    auto *pictureRow = new QHBoxLayout;
    pictureRow->addStretch();
    pictureRow->addWidget(picture);
    pictureRow->addStretch();
    l->addLayout(pictureRow);
    l->addWidget(IdentityUi::text(QStringLiteral("Complete you account setup with your role selection")));
    const bool guest = school.roleDesc.isEmpty() || school.roleDesc == QLatin1String("null");
    m_continue = IdentityUi::button(continueText(school.roleDesc), guest ? 0xFFF2F2F2 : 0xFF4CAF50, QStringLiteral("continueButton"),
                                    [] { AppNavigation::toNamed(QStringLiteral("/home")); });
    l->addWidget(m_continue);
    auto *orDivider = new KDividerWithText(QStringLiteral("OR"));
    orDivider->setObjectName(QStringLiteral("orDivider"));
    l->addWidget(orDivider);
    m_block = new RequestRoleBlock(new KTextController(QString(), this), new KTextController(QString(), this));
    l->addWidget(m_block);
    auto *wrongSchool = new KDividerWithText(QStringLiteral("WRONG SCHOOL?"));
    wrongSchool->setObjectName(QStringLiteral("wrongSchoolDivider"));
    l->addWidget(wrongSchool);
    const QString sid = school.ChannelID;
    // A small red text button with a back arrow.
    KButtonOptions leaveLook;
    leaveLook.color = Qt::transparent;
    leaveLook.textColor = KitColors::red;
    leaveLook.icon = MaterialIcons::arrowBack;
    leaveLook.height = 32;
    WriteInFlight leaving;
    leaveLook.onTap = [sid, leaving] { fireAndForget(request_role_screen_detail::leaveSchool(sid, leaving), "leave school"); };
    auto *leave = new KButton(QStringLiteral("Leave this school and go back"), leaveLook);
    leaving.showOn(leave);
    leave->setObjectName(QStringLiteral("leaveSchool"));
    leave->setAccessibleName(leave->text());
    l->addWidget(leave, 0, Qt::AlignHCenter);
    l->addStretch();
}
