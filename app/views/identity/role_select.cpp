/*
 * Fills a drop-down from the channel controller's role catalogue and keeps that controller's
 * selectedRole in step with it. Catalogue, selection and failure flag live in the controller;
 * m_offered is the widget's own copy of the list last built from them. Controller signals lead to
 * rebuild(), which asks for a missing catalogue, fills in a missing selection and refreshes the
 * texts, while a pick travels the other way through choose(). In review mode both paths can also
 * ask the user controller, if one is registered, for the requests of the role.
 */
#include "role_select.h"

#include <QFrame>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "models/identity/roles_model.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/static/load_failed_view.h"

namespace role_select_detail {
bool hasRole(const QList<RolesAllModel> &list, const char *roleId) {
    for (const auto &r : list)
        if (r.RoleID == QLatin1String(roleId))
            return true;
    return false;
}
RolesAllModel entry(const char *desc, const char *roleId) {
    RolesAllModel m;
    m.RolDesc = QString::fromUtf8(desc);
    m.RoleID = QString::fromUtf8(roleId);
    return m;
}
ChannelController &channels() {
    if (auto *c = Di::tryFind<ChannelController>())
        return *c;
    return Di::put<ChannelController>();
}
} // namespace role_select_detail

// Works on a copy and appends at the end, so the catalogue's own first role stays first and
// remains the default that rebuild() selects. A catalogue holding only "9" comes out as "9", "4";
// an empty one as "4", "9".
QList<RolesAllModel> RoleSelect::offered(const QList<RolesAllModel> &catalogue, bool isUser) {
    using namespace role_select_detail;
    QList<RolesAllModel> out = catalogue;
    if (isUser) {
        if (!hasRole(out, "4"))
            out << entry("Learner", "4");
        if (!hasRole(out, "9"))
            out << entry("Bus Driver", "9");
    }
    return out;
}

// Skipping empty descriptions means a position in this list need not match one in the offered
// roles, so choose() looks a role up by its text and not by index.
QStringList RoleSelect::choiceTexts(const QList<RolesAllModel> &offered) {
    QStringList out;
    for (const auto &r : offered)
        if (!r.RolDesc.isEmpty())
            out << r.RolDesc;
    return out;
}

RoleSelect::RoleSelect(bool isUser, QWidget *parent) : QWidget(parent), m_isUser(isUser) {
    setObjectName(QStringLiteral("roleSelect"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 16, 0, 16);
    const QString title = isUser ? QStringLiteral("Request Role") : QStringLiteral("Display Pending");
    m_drop = new KDropDown({}, [this](const QString &text) { choose(text); }, QString(), title, this);
    m_drop->setObjectName(QStringLiteral("roleDropDown"));
    m_drop->setAccessibleName(title);
    m_drop->combo()->setAccessibleName(title); // the control with the keyboard, said by its title
    l->addWidget(m_drop);
    // Roles that could not be read are said, with Retry: an empty choice (or, when asking, only the
    // learner and bus-driver roles) would read as all the school offers.
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.objectName = QStringLiteral("rolesLoadFailed");
    failed.retryName = QStringLiteral("rolesRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading the roles");
    failed.onRetry = [] { fireAndForget(role_select_detail::channels().fetchAllRolesOnce(), "fetchAllRolesOnce"); };
    m_failed = new LoadFailedView(QStringLiteral("The school's roles could not be loaded."), failed, this);
    l->addWidget(m_failed);
    // The signals are connected before the first rebuild(), so a catalogue arriving from the fetch
    // it starts is not missed.
    ChannelController &c = role_select_detail::channels();
    connect(&c, &Notifier::changed, this, [this] { rebuild(); });
    connect(&c.roleCatalogue, &Notifier::changed, this, [this] { rebuild(); });
    // Not a rebuild: that would ask again at once, and a failing read would ask without end.
    connect(&c.rolesLoadFailed, &Notifier::changed, this, [this] { showFailure(); });
    rebuild();
    // Set only after the first rebuild(), which therefore fills in a default role without asking
    // for its requests.
    m_built = true;
}

void RoleSelect::rebuild() {
    ChannelController &c = role_select_detail::channels();
    if (c.roleCatalogue.get().isEmpty())
        fireAndForget(c.fetchAllRolesOnce(), "fetchAllRolesOnce");
    m_offered = offered(c.roleCatalogue.get(), m_isUser);
    const QStringList texts = choiceTexts(m_offered);
    Console::line(QStringLiteral("Dropdown items: ") + texts.join(QStringLiteral(", ")));
    // A role already selected is left alone; only a selection without an id is replaced. In
    // request mode the list is never empty, so "Learner" can become the selection before any
    // catalogue has arrived.
    if (!c.selectedRole.get().hasRoleId() && !m_offered.isEmpty()) {
        c.selectedRole.set(RolesModel::fromCatalogue(m_offered.first()));
        // The catalogue came after the review page asked for its requests (with no role): the
        // role now shown is the one whose requests are listed, not all the school's under its name.
        if (!m_isUser && m_built)
            if (auto *u = Di::tryFind<UserController>())
                fireAndForget(u->requestRoleExisting(10, 0, QString(), m_offered.first().RoleID), "requestRoleExisting");
    }
    const QString desc = c.selectedRole.get().RolDesc;
    m_drop->setItems(texts);
    m_drop->setValue(!desc.isNull() && !desc.isEmpty() ? desc : (texts.isEmpty() ? QString() : texts.first()));
    showFailure();
}

// Both conditions count: when a later read fails while roles are already held, the notice stays
// hidden and the held roles remain usable.
void RoleSelect::showFailure() {
    ChannelController &c = role_select_detail::channels();
    m_failed->setVisible(c.rolesLoadFailed.get() && c.roleCatalogue.get().isEmpty());
}

// Roles sharing a description cannot be told apart here, so the earliest in the list wins. A text
// that matches nothing, the empty text included, leaves the selection as it was and is only
// logged.
void RoleSelect::choose(const QString &text) {
    ChannelController &c = role_select_detail::channels();
    for (const auto &r : m_offered) {
        if (r.RolDesc != text || r.RolDesc.isEmpty())
            continue;
        c.selectedRole.set(RolesModel::fromCatalogue(r));
        Console::line(QStringLiteral("Selected role: ") + r.RolDesc);
        if (!m_isUser)
            if (auto *u = Di::tryFind<UserController>())
                fireAndForget(u->requestRoleExisting(10, 0, QString(), r.RoleID), "requestRoleExisting");
        c.update();
        // Leaves the loop at once, since a rebuild() set off by the controller's signal replaces
        // m_offered, the list being walked.
        return;
    }
    Console::line(QStringLiteral("Selected index out of range: -1"));
}

// The returned widget has no parent, so the caller must place it in a layout or own it; the child
// is taken over by the inner frame. Without a padding of its own, the frame leaves 20 on three
// sides and nothing at the bottom.
QWidget *underNeathWrapper(QWidget *child, std::optional<QMargins> padding) {
    auto *outer = new QWidget;
    auto *ol = new QVBoxLayout(outer);
    ol->setContentsMargins(24, 0, 24, 20);
    auto *box = new QFrame(outer);
    box->setObjectName(QStringLiteral("underNeathWrapper"));
    // The id selector keeps the background and the rounding off the child widgets inside the
    // frame.
    box->setStyleSheet(QStringLiteral("#underNeathWrapper { background: #CBD0D6; border-radius: 12px; }"));
    auto *bl = new QVBoxLayout(box);
    bl->setContentsMargins(padding.value_or(QMargins(20, 20, 20, 0)));
    bl->addWidget(child);
    ol->addWidget(box);
    return outer;
}
