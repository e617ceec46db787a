/*
 * Builds a fixed-height header whose labels and chip are created once and whose contents are
 * filled in by a single method, refresh(). The constructor lays out the empty widgets, connects
 * refresh() to the change signals of the selected school and the session user, then calls it once
 * for the first values. Nothing is cached from either controller except the logo address, which
 * decides whether the logo part is built again. Painting is left to the callback given at
 * construction.
 */
#include "menu_drawer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "views/channels/channel_roles_dialog.h"
#include "widgets/builders/k_network_fade_image.h"
#include "widgets/buttons/k_button_info_text.h"
#include "widgets/kit_keyboard.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace menu_drawer_detail {
// Two layers share one rectangle: the school's picture, and over it a page whose stretch pushes
// the 40 px app logo to the bottom left.
QWidget *logoPart(const QString &logo, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("drawerLogo"));
    auto *stack = new QStackedLayout(box);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *own = new QWidget(box);
    auto *ownLayout = new QVBoxLayout(own);
    ownLayout->setContentsMargins(0, 0, 0, 0);
    ownLayout->addStretch(1);
    auto *appLogo = SafeImage::asset(QStringLiteral("assets/images/only_logo_trans.png"), {.width = 40, .fit = Qt::KeepAspectRatio});
    ownLayout->addWidget(SafeImage::guard(appLogo), 0, Qt::AlignLeft | Qt::AlignBottom);
    stack->addWidget(own);
    KNetworkFadeImageOptions o;
    o.fit = Qt::KeepAspectRatio;
    o.radius = 12;
    // The fallback is a blank widget, so it draws nothing of its own behind the app logo.
    o.fallback = [] { return new QWidget; };
    stack->addWidget(new KNetworkFadeImage(logo, o, box));
    // With StackAll both layers stay visible, so their order matters: the app logo has to lie
    // above the picture that fills the same area.
    own->raise();
    return box;
}
} // namespace menu_drawer_detail

MenuDrawer::MenuDrawer(Background background, bool isVisable, QWidget *parent)
    : QWidget(parent), m_background(std::move(background)) {
    setObjectName(QStringLiteral("menuDrawer"));
    setFixedHeight(140);
    setVisible(isVisable);
    if (!isVisable)
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_logoBox = new QWidget(this);
    auto *logoLayout = new QVBoxLayout(m_logoBox);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    // Stretches 6, 1 and 10 share the width in 17 parts: at 340 px, and if the minimum sizes allow
    // it, the logo gets 120, the gap 20 and the text 200.
    row->addWidget(m_logoBox, 6);
    row->addStretch(1);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addStretch(1);
    auto *school = new KElidedLabel(QString(), this); // record text: plain, cut at the drawer's width
    school->setObjectName(QStringLiteral("drawerSchoolName"));
    kHeadingStyle().withColor(Qt::white).applyTo(school);
    m_school = school;
    column->addWidget(m_school);
    auto *user = new KElidedLabel(QString(), this);
    user->setObjectName(QStringLiteral("drawerUserName"));
    kTextFieldStyle().withColor(Qt::white).applyTo(user);
    m_user = user;
    column->addWidget(m_user);
    column->addSpacing(16);
    m_role = new QPushButton(this);
    m_role->setObjectName(QStringLiteral("drawerRoleChip"));
    m_role->setCursor(Qt::PointingHandCursor);
    m_role->setFocusPolicy(Qt::StrongFocus);
    // Inside a dialog an auto-default button would be pressed by Enter; the chip should open the
    // chooser only when it is pressed itself.
    m_role->setAutoDefault(false);
    m_role->setStyleSheet(QStringLiteral(
        "QPushButton { color: black; background: white; border: 1px solid #3279B6; border-radius: 5px; padding: 4px 8px; }"
        "QPushButton:focus { border: 2px solid #222; }"));
    // The kit's info chip, pressable: its soft shadow sets it off the header's gradient.
    KButtonInfoText::castShadow(m_role);
    // The school is read at the moment of the press, so the connection never needs renewing when
    // the selection changes. Without a controller a press does nothing.
    connect(m_role, &QPushButton::clicked, this, [] {
        if (auto *channels = Di::tryFind<ChannelController>())
            fireAndForget(ChannelRolesDialog::getChannelRoles(channels->selectedChannel.get()), QStringLiteral("Role chooser"));
    });
    column->addWidget(m_role, 0, Qt::AlignLeft);
    column->addStretch(1);
    row->addLayout(column, 10);

    if (auto *channels = Di::tryFind<ChannelController>())
        connect(&channels->selectedChannel, &Notifier::changed, this, &MenuDrawer::refresh);
    if (auto *users = Di::tryFind<UserController>())
        connect(&users->sessionUser, &Notifier::changed, this, &MenuDrawer::refresh);
    // The signals report only later changes, so the current values are fetched here.
    refresh();
}

// A missing controller leaves a default-constructed model, so the header still fills in, with the
// chip hidden if that model's school id is empty.
void MenuDrawer::refresh() {
    ChannelsModel school;
    if (auto *channels = Di::tryFind<ChannelController>())
        school = channels->selectedChannel.get();
    UserModel user;
    if (auto *users = Di::tryFind<UserController>())
        user = users->sessionUser.get();
    for (const auto &[label, text] : {std::pair{m_school, school.SchoolName.toUpper()}, std::pair{m_user, user.name + QLatin1Char(' ') + user.surname}}) {
        label->setText(text);
        label->setAccessibleName(text); // whole, though it may be drawn cut
    }
    // A school's own role name may hold "&" ("R&D Lead"): shown as written, not as a shortcut letter.
    m_role->setText(KitKeyboard::shownAsWritten(school.roleDesc) + QStringLiteral(" >"));
    m_role->setAccessibleName(QStringLiteral("Role: ") + school.roleDesc + QStringLiteral(". Choose role"));
    // Before a school is chosen (the school picker's drawer) there is no role to show or change.
    const bool chosen = !school.ChannelID.isEmpty();
    m_role->setVisible(chosen);
    // Hiding alone would still let a programmatic click() through roleChip() open the chooser; a
    // disabled button ignores it.
    m_role->setEnabled(chosen);
    // Changes of name, role or user keep the existing picture. The count check covers the first
    // call: m_logo starts empty, so a school without a logo would compare equal and the app logo
    // would never be added.
    if (!m_logoBox->layout()->count() || m_logo != school.Logo) {
        m_logo = school.Logo;
        LayoutReset::clear(m_logoBox->layout());
        m_logoBox->layout()->addWidget(menu_drawer_detail::logoPart(school.Logo, m_logoBox));
    }
}

void MenuDrawer::paintEvent(QPaintEvent *) {
    if (!m_background)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    m_background(p, QRectF(rect()));
}
