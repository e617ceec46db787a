#include "teacher_invitation_qr_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "services/identity/teacher_invitation_service.h"
#include "ui/navigator.h"
#include "views/identity/identity_ui.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_accessibility.h"
#include "widgets/qr/k_qr_code.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace teacher_invitation_qr_dialog_detail {
// The countdown's pill: teal while a minute or more is left, red in the last minute. White on the
// plain teal and red read at 3.7:1; each takes the darker shade of its colour that reads at 4.5:1.
QString pillStyle(int seconds) {
    const QColor fill = QColor::fromRgba(seconds >= 60 ? 0xFF009688 : 0xFFF44336);
    return QStringLiteral("border-radius: 12px; padding: 4px 12px; color: white; background: %1;")
        .arg(KitColors::darkenedToRead(fill, Qt::white).name());
}
} // namespace teacher_invitation_qr_dialog_detail

TeacherInvitationQRDialog::TeacherInvitationQRDialog(QWidget *parent) : QWidget(parent) {
    using namespace teacher_invitation_qr_dialog_detail;
    setObjectName(QStringLiteral("teacherInvitationDialog"));
    setFixedWidth(320);
    auto *l = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    auto *titleIcon = MaterialIcons::label(MaterialIcons::byName(QStringLiteral("person_add")), 24, QColor(0x00, 0x79, 0x6B));
    titleIcon->setObjectName(QStringLiteral("invitationTitleIcon"));
    KitAccessibility::setDecorative(titleIcon);
    titleRow->addWidget(titleIcon);
    auto *title = new QLabel(QStringLiteral("Invite a Teacher"));
    title->setObjectName(QStringLiteral("invitationTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 18px; color: #00796B;"));
    titleRow->addWidget(title, 1);
    l->addLayout(titleRow);
    m_body = new QVBoxLayout;
    l->addLayout(m_body);
    l->addWidget(IdentityUi::button(QStringLiteral("Close"), 0xFF9E9E9E, QStringLiteral("invitationClose"), [] { KPopup::closeTop(); }));
    m_timer = Clock::createTimer(this, 1000, false);
    connect(m_timer, &ClockTimer::timeout, this, [this] { tick(); });
    // The pop-up takes its height from its content once, when it opens, while the code is still
    // loading: the room the code needs is kept from the start, or it would show in a strip a few
    // lines high, to be scrolled through.
    m_loading = false;
    m_qr = QStringLiteral("QV");
    buildContent();
    setMinimumHeight(sizeHint().height());
    m_loading = true;
    m_qr.clear();
    buildContent();
    fireAndForget(generateInvitation(), "generateTeacherInvitation");
}

void TeacherInvitationQRDialog::open() {
    DialogStaticOptions o;
    // The dialog's own 320, the pop-up's margins, and room for the scroll bar a small window needs.
    o.width = 360 + QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    fireAndForget(KPopup::popUp(QString(), {new TeacherInvitationQRDialog()}, o), "teacher invitation");
}

bool TeacherInvitationQRDialog::countdownRunning() const { return m_timer->isActive(); }

QCoro::Task<> TeacherInvitationQRDialog::generateInvitation() {
    QPointer<TeacherInvitationQRDialog> alive(this);
    // The code on show is being replaced: its countdown must not end as "Invitation expired" over
    // the new one, and of two presses only the later one's reply is shown.
    const quint64 asked = ++m_requests;
    m_timer->stop();
    m_loading = true;
    m_message.clear();
    m_qr.clear();
    buildContent();
    auto *c = Di::tryFind<ChannelController>();
    const QString sid = c ? c->selectedChannel.get().ChannelID : QString();
    const std::optional<Json> reply = co_await TeacherInvitationService::generateInvitation(sid);
    if (!alive || asked != m_requests)
        co_return;
    const TeacherInvitation inv = TeacherInvitation::fromReply(reply);
    m_loading = false;
    if (!inv.ok) {
        m_message = inv.message;
        buildContent();
        co_return;
    }
    m_qr = inv.qrString;
    m_seconds = inv.expiresInSeconds;
    m_maxUses = inv.maxUses;
    m_useCount = inv.useCount;
    buildContent();
    startCountdown();
}

void TeacherInvitationQRDialog::startCountdown() {
    m_timer->stop();
    m_expiresAtMs = Clock::nowMs() + qint64(m_seconds) * 1000;
    m_timer->start();
}

void TeacherInvitationQRDialog::tick() {
    // The seconds left are read from the clock, not counted down by ticks: ticks missed while the
    // window stalled or the computer slept would leave an expired code on show as valid.
    const qint64 leftMs = m_expiresAtMs - Clock::nowMs();
    if (m_seconds < 1 || leftMs < 0) {
        m_timer->stop();
        m_message = QStringLiteral("Invitation expired");
        m_qr.clear();
        buildContent();
        return;
    }
    m_seconds = int((leftMs + 999) / 1000);
    if (m_countdown) {
        m_countdown->setText(QStringLiteral("Expires in ") + TeacherInvitation::countdownText(m_seconds));
        m_countdown->setStyleSheet(teacher_invitation_qr_dialog_detail::pillStyle(m_seconds));
    }
}

void TeacherInvitationQRDialog::buildContent() {
    buildParts();
    // Generate New Code or Try Again pressed from the keyboard goes with the part built anew, and
    // the keyboard waits on the dialog meanwhile: the part's new button takes it back, so Enter or
    // Space asks again and Tab goes on from there.
    QWidget *focused = window() ? window()->focusWidget() : nullptr;
    if (focused != this || !KitKeyboard::parkedAfterPress(this))
        return;
    const QString action = m_message.isEmpty() ? QStringLiteral("invitationRegenerate") : QStringLiteral("invitationTryAgain");
    if (auto *button = findChild<KButton *>(action)) {
        KitKeyboard::clearParked(this);
        button->setFocus(Qt::OtherFocusReason);
    }
}

void TeacherInvitationQRDialog::buildParts() {
    using namespace teacher_invitation_qr_dialog_detail;
    LayoutReset::clear(m_body);
    m_countdown = nullptr;
    m_uses = nullptr;
    m_messageLabel = nullptr;
    m_code = nullptr;
    if (m_loading) {
        auto *spin = new LoadingIndicator(36);
        spin->setObjectName(QStringLiteral("invitationLoading"));
        m_body->addWidget(spin, 0, Qt::AlignCenter);
        return;
    }
    if (!m_message.isEmpty()) {
        auto *icon = MaterialIcons::label(MaterialIcons::error, 64, QColor(0xD3, 0x2F, 0x2F));
        icon->setObjectName(QStringLiteral("invitationErrorIcon"));
        KitAccessibility::setDecorative(icon); // the message says it
        m_body->addWidget(icon, 0, Qt::AlignCenter);
        m_messageLabel = KitText::plainLabel(m_message);
        m_messageLabel->setObjectName(QStringLiteral("invitationMessage"));
        m_messageLabel->setAlignment(Qt::AlignCenter);
        m_messageLabel->setWordWrap(true);
        m_messageLabel->setStyleSheet(QStringLiteral("color: #D32F2F;"));
        m_body->addWidget(m_messageLabel);
        m_body->addWidget(IdentityUi::button(QStringLiteral("Try Again"), 0xFF3279B6, QStringLiteral("invitationTryAgain"),
                                             [this] { fireAndForget(generateInvitation(), "generateTeacherInvitation"); },
                                             MaterialIcons::refresh));
        return;
    }
    if (m_qr.isEmpty())
        return;
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("invitationQrBox"));
    box->setStyleSheet(QStringLiteral("#invitationQrBox { background: white; border: 1px solid #E0E0E0; border-radius: 12px; }"));
    auto *bl = new QVBoxLayout(box);
    m_code = new KQrCode(m_qr);
    m_code->setObjectName(QStringLiteral("invitationQr"));
    m_code->setFixedSize(200, 200);
    m_code->setAccessibleName(QStringLiteral("Teacher invitation QR code"));
    bl->addWidget(m_code, 0, Qt::AlignCenter);
    m_body->addWidget(box);
    TeacherInvitation inv;
    inv.maxUses = m_maxUses;
    inv.useCount = m_useCount;
    m_uses = new QLabel(inv.usesText());
    m_uses->setObjectName(QStringLiteral("invitationUses"));
    m_uses->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_uses);
    m_countdown = new QLabel(QStringLiteral("Expires in ") + TeacherInvitation::countdownText(m_seconds));
    m_countdown->setObjectName(QStringLiteral("invitationCountdown"));
    m_countdown->setAlignment(Qt::AlignCenter);
    m_countdown->setStyleSheet(pillStyle(m_seconds));
    m_body->addWidget(m_countdown);
    m_body->addWidget(IdentityUi::button(QStringLiteral("Generate New Code"), 0xFF3279B6, QStringLiteral("invitationRegenerate"),
                                         [this] { fireAndForget(generateInvitation(), "generateTeacherInvitation"); },
                                         MaterialIcons::refresh));
}

RequestTeacherRoleQR::RequestTeacherRoleQR(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RequestTeacherRoleQR"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    // As wide as the text under it, the mark centred in it.
    auto *icon = new QLabel(MaterialIcons::glyph(MaterialIcons::byName(QStringLiteral("desktop_windows"))));
    icon->setFont(MaterialIcons::font(96));
    icon->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    icon->setObjectName(QStringLiteral("qrDesktopIcon"));
    icon->setAlignment(Qt::AlignCenter);
    KitAccessibility::setDecorative(icon); // the text under it says it
    auto *text = new QLabel(QStringLiteral("QR scanning is not available on desktop"));
    text->setObjectName(QStringLiteral("qrNotAvailable"));
    text->setAlignment(Qt::AlignCenter);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{icon, text};
    o.alignBody = Qt::AlignCenter;
    l->addWidget(new CustomAppBar(QStringLiteral("Request Teacher Role"), o, this));
}

void RequestTeacherRoleQR::open() {
    fireAndForget(Navigator::instance().push([] { return new RequestTeacherRoleQR(); }), "RequestTeacherRoleQR");
}
