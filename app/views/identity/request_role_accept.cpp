/*
 * Registers and builds the page on which an administrator reviews role requests. The constructor
 * clears what the user controller still holds, puts the role choice above two scrolling lists, one
 * per tab, and starts load() without waiting for it. load() passes the role chosen in the channel
 * controller to the user controller and itself returns no data to the page.
 */
#include "request_role_accept.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "views/identity/role_list.h"
#include "views/identity/role_select.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_tab_controller.h"

namespace request_role_accept_detail {
const PageRegistry::Add page(QStringLiteral("/requestRoleAccept"), [](const RouteCtx &) { return new RequestRoleAccept(); });

// The scroll area takes ownership of the content and, being resizable, stretches it to the
// available width.
QWidget *scrolled(QWidget *content) {
    auto *s = new QScrollArea;
    s->setFrameShape(QFrame::NoFrame);
    s->setWidgetResizable(true);
    s->setFocusPolicy(Qt::NoFocus);
    s->setWidget(content);
    return s;
}
} // namespace request_role_accept_detail

RequestRoleAccept::RequestRoleAccept(QWidget *parent) : QWidget(parent) {
    using namespace request_role_accept_detail;
    setObjectName(QStringLiteral("requestRoleAccept"));
    // Requests left from an earlier visit never show.
    if (auto *u = Di::tryFind<UserController>()) {
        // Lowered before the list is emptied, so the emptied list does not stand beside a raised
        // flag as if it had been read.
        u->roleRequestsRead.set(false);
        u->roleRequests.set({});
    }
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_tabs = new KTabController(2, 0, this);
    m_select = new RoleSelect(false);
    m_pending = new RoleList(false);
    m_existing = new RoleList(true);
    // Named after their tabs: the keyboard waits on a list that an approval or removal emptied.
    m_pending->setAccessibleName(QStringLiteral("Pending"));
    m_existing->setAccessibleName(QStringLiteral("Existing"));
    CustomAppBarOptions o;
    o.topTabController = m_tabs;
    o.topTabs = QList<KTabEntry>{{QStringLiteral("Pending"), scrolled(m_pending)}, {QStringLiteral("Existing"), scrolled(m_existing)}};
    o.childrenFixed = {{underNeathWrapper(m_select, QMargins(20, 0, 20, 0))}};
    m_frame = new CustomAppBar(QStringLiteral("Admin (Accept | Decline)"), o, this);
    l->addWidget(m_frame);
    // Starts with the first page, index 0, and an empty search.
    fireAndForget(load(pageSize, 0, QString()), "requestRoleAccept load");
}

QCoro::Task<> RequestRoleAccept::load(int size, int index, QString search) {
    QPointer<RequestRoleAccept> alive(this);
    auto *c = Di::tryFind<ChannelController>();
    auto *u = Di::tryFind<UserController>();
    if (!c || !u)
        co_return;
    // Read anew on each call, so a later load follows the role chosen by then.
    const QString chosen = c->selectedRole.get().RoleID;
    const QString role = chosen.isEmpty() ? QStringLiteral("0") : chosen;
    co_await u->requestRoleExisting(size, index, search, role);
    if (!alive)
        co_return;
}
