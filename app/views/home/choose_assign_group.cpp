/*
 * Offers three ways on: a role, a verified user or the panel settings. The roles live in
 * ChannelController: the constructor connects to its change signal before asking for a load, and
 * each signal runs refreshRoles, which refills the drop-down and decides whether the error text
 * and Retry show. A pick runs the other way: pickRole turns the description back into a role,
 * stores it in the controller and only then navigates.
 */
#include "choose_assign_group.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

namespace choose_assign_group_detail {
// A namespace-scope object, so its constructor registers the route at program start; the lambda
// builds a new page each time it is called.
const PageRegistry::Add page(QStringLiteral("/chooseAssignGroup"), [](const RouteCtx &) { return new ChooseAssignGroup(); });

QLabel *label(const QString &text, QWidget *parent) {
    auto *l = KitText::plainLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 16px;"));
    return l;
}
// Nobody waits for the navigation: code after a call cannot count on the page being open. The
// route doubles as the task's label.
void go(const QString &route) { fireAndForget(Navigator::instance().toNamed(route, {}, false), route); }
} // namespace choose_assign_group_detail

ChooseAssignGroup::ChooseAssignGroup(QWidget *parent) : QWidget(parent) {
    using namespace choose_assign_group_detail;
    setObjectName(QStringLiteral("chooseAssignGroup"));
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->addWidget(label(QStringLiteral("Choose Between"), body));
    auto *divider = kitDivider(body);
    col->addWidget(divider);
    col->addWidget(label(QStringLiteral("Option 1"), body));
    // The drop-down hands back only the text shown, so pickRole has to look the role up again by
    // its description.
    m_roles = new KDropDown({}, [this](const QString &d) { pickRole(d); }, {}, {}, body);
    m_roles->setObjectName(QStringLiteral("roleDropDown"));
    m_roles->setAccessibleName(QStringLiteral("Role"));
    col->addWidget(m_roles);
    // Shown when no roles could be read: an empty list would look as if the school had none.
    m_rolesError = KitText::plainLabel(QStringLiteral("The roles could not be loaded."), body);
    m_rolesError->setObjectName(QStringLiteral("rolesError"));
    m_rolesError->setWordWrap(true);
    m_rolesError->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::red.name()));
    m_rolesError->hide();
    col->addWidget(m_rolesError);
    m_rolesRetry = new KButton(QStringLiteral("Retry"), KButtonOptions{[this] { loadRoles(); }}, body);
    m_rolesRetry->setObjectName(QStringLiteral("rolesRetry"));
    m_rolesRetry->setAccessibleName(QStringLiteral("Retry loading roles"));
    m_rolesRetry->hide();
    col->addWidget(m_rolesRetry);
    col->addSpacing(16);
    col->addWidget(label(QStringLiteral("Option 2"), body));
    auto *user = new KButton(QStringLiteral("Verified User"), KButtonOptions{[] { go(QStringLiteral("/allVerifiedUsers")); }}, body);
    user->setObjectName(QStringLiteral("verifiedUser"));
    col->addWidget(user);
    col->addSpacing(32);
    col->addWidget(label(QStringLiteral("Panel Visibility"), body));
    auto *panels = new KButton(QStringLiteral("Configure Panel Items"), KButtonOptions{[] { go(QStringLiteral("/panelConfig")); }}, body);
    panels->setObjectName(QStringLiteral("configurePanels"));
    col->addWidget(panels);
    col->addStretch(1);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CustomAppBar(QStringLiteral("Choose User / Role"), std::move(o), this));

    // Without the controller nothing is connected or loaded, and refreshRoles below leaves an
    // empty list with no error.
    if (auto *c = Di::tryFind<ChannelController>()) {
        connect(c, &Notifier::changed, this, [this] { refreshRoles(); });
        // The zero delay lets the constructor finish first.
        Clock::singleShot(0, this, [this] { loadRoles(); });
    }
    // Shows roles the controller already holds at once, and sets the first visibility of the error
    // and Retry.
    refreshRoles();
}

// Serves the first load and Retry alike. The answer comes back only through the controller's
// change signal.
void ChooseAssignGroup::loadRoles() {
    if (auto *c = Di::tryFind<ChannelController>())
        fireAndForget(c->fetchAllRoles(), QStringLiteral("Roles"));
}

void ChooseAssignGroup::refreshRoles() {
    auto *c = Di::tryFind<ChannelController>();
    QStringList descriptions;
    for (const RolesModel &r : c ? c->gAllRoles.get() : QList<RolesModel>{}) {
        // A role without a description would be a blank row, and pickRole accepts no empty
        // description either.
        if (r.RolDesc.isEmpty()) {
            Console::line(QStringLiteral("Role description is null for one of the roles"));
            continue;
        }
        descriptions.append(r.RolDesc);
    }
    Console::line(descriptions.isEmpty() ? QStringLiteral("No roles available.")
                                         : QStringLiteral("Available roles: ") + descriptions.join(QStringLiteral(", ")));
    // An empty list alone is no failure: no roles with the flag unset shows no error, no roles
    // with it set shows error and Retry, and two roles still held with it set stay usable without
    // an error.
    const bool failed = descriptions.isEmpty() && c && c->rolesLoadFailed.get();
    m_roles->setItems(descriptions);
    // Hidden with the keyboard on it, Retry would hand it on to "Verified User" (the next Space
    // would open it): the keyboard goes to the roles just read.
    if (!failed && m_rolesRetry->hasFocus())
        m_roles->combo()->setFocus(Qt::OtherFocusReason);
    m_rolesError->setVisible(failed);
    m_rolesRetry->setVisible(failed);
    // Has to follow setItems, so that the earlier choice is looked for in the new list. Before the
    // first pick there is nothing to put back.
    if (!m_selectedRoleDesc.isEmpty())
        m_roles->setValue(m_selectedRoleDesc);
}

// With two roles described alike, the one earlier in the controller's list wins. A description
// that matches none changes neither the controller nor the remembered choice, and opens nothing.
void ChooseAssignGroup::pickRole(const QString &description) {
    auto *c = Di::tryFind<ChannelController>();
    if (!c)
        return;
    bool found = false;
    for (const RolesModel &r : c->gAllRoles.get()) {
        if (!r.RolDesc.isEmpty() && r.RolDesc == description) {
            c->selectedRole.set(r);
            found = true;
            break;
        }
    }
    if (!found) {
        Console::line(QStringLiteral("Invalid index in dropdown selection"));
        return;
    }
    // Remembered only after a match, for refreshRoles to put back when the list is refilled.
    m_selectedRoleDesc = description;
    choose_assign_group_detail::go(QStringLiteral("/menuAssign"));
}
