#include "role_list.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "views/identity/identity_snacks.h"
#include "views/identity/identity_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/content_not_found.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"
#include "utils/gateway/sent_for.h"

namespace role_list_detail {
// The request a card's decision button decides on, to find its new self after a rebuild.
const char *const kRequestKey = "uPermissionID";

// The role whose requests the review page lists: the one chosen in its selector, or "0" (all). A
// decision reads this list again, not the administrator's own requests nor only the card's role.
QString shownRole() {
    auto *c = Di::tryFind<ChannelController>();
    const QString chosen = c ? c->selectedRole.get().RoleID : QString();
    return chosen.isEmpty() ? QStringLiteral("0") : chosen;
}

// One decision on a request. One that went out and got no reply may have been taken: the list is
// read again (the controller does so) and the administrator is told to look before deciding again.
// One that did not go through is said (a refusal's reason the gateway has shown).
QCoro::Task<> decide(QPointer<RoleList> list, bool approve, QString uPermissionID, QString role, QString uID) {
    auto *uc = Di::tryFind<UserController>();
    if (!uc)
        co_return;
    using Outcome = UserController::RoleRequestOutcome;
    // The page gone (Back) while the decision is out: what became of it is still said, to the same
    // session at the same school only.
    const SentFor sentFor = SentFor::now();
    QCoro::Task<Outcome> deciding = approve ? uc->requestRoleApprove(std::move(uPermissionID), std::move(role))
                                            : uc->requestRoleDelete(std::move(uPermissionID), std::move(role), std::move(uID));
    const Outcome outcome = co_await std::move(deciding);
    if (!list && !sentFor.stillHere())
        co_return;
    if (outcome == Outcome::NotSent)
        IdentitySnacks::show(false, QStringLiteral("Error"),
                             QStringLiteral("The decision could not be sent. Please try again."));
    if (outcome == Outcome::Queued) // kept offline: the request stays on show until the school has it
        IdentitySnacks::show(true, QStringLiteral("Saved offline"),
                             QStringLiteral("The decision will be sent once you are back online."));
    if (outcome != Outcome::NoReply)
        co_return;
    IdentitySnacks::tinted(QStringLiteral("No reply"),
                           QStringLiteral("No reply came in time: the decision may have been taken. Please check the requests, "
                                          "read again, before deciding again."),
                           IdentitySnacks::Tint::Caution, 6000);
}
// Whose request a card holds, and for which role: "Lerato Nkosi, Teacher" (the e-mail address
// when the request has no name).
QString requester(const RolesModel &r) {
    QString who = QStringList{r.Name, r.Surname}.join(QLatin1Char(' ')).trimmed();
    if (who.isEmpty())
        who = r.Email.trimmed();
    const QString role = r.RolDesc.trimmed();
    if (role.isEmpty())
        return who;
    return who.isEmpty() ? role : who + QStringLiteral(", ") + role;
}
} // namespace role_list_detail

RoleList::RoleList(bool existing, QWidget *parent) : QWidget(parent), m_existing(existing) {
    setObjectName(existing ? QStringLiteral("roleListExisting") : QStringLiteral("roleListPending"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(12, 8, 12, 8);
    // One sheet for the heading and every card: a sheet of each card's own (and its title's) made a
    // school's hundreds of requests slow to show.
    setStyleSheet(QStringLiteral("#roleListHeading, #roleRequestTitle { font-weight: 600; font-size: 16px; }"
                                 " #roleRequestCard { background: white; border-radius: 12px; }"));
    if (auto *u = Di::tryFind<UserController>()) {
        connect(u, &Notifier::changed, this, [this] { rebuild(); });
        connect(&u->roleRequests, &Notifier::changed, this, [this] { rebuild(); });
        connect(&u->roleRequestsFailed, &Notifier::changed, this, [this] { rebuild(); });
        connect(&u->roleRequestsRead, &Notifier::changed, this, [this] { rebuild(); });
    }
    rebuild();
}

void RoleList::noteKeyboard() {
    QWidget *focus = window()->focusWidget();
    if (focus == this)
        return; // waiting here since the last rebuild: what it noted stands
    m_keyName.clear();
    if (!focus || !isAncestorOf(focus) || !focus->property(role_list_detail::kRequestKey).isValid())
        return;
    m_keyName = focus->objectName();
    m_keyRequest = focus->property(role_list_detail::kRequestKey).toString();
    m_keyAt = int(findChildren<QWidget *>(m_keyName).indexOf(focus));
}

void RoleList::giveKeyboardBack() {
    if (m_keyName.isEmpty() || window()->focusWidget() != this)
        return;
    const QList<KButton *> named = findChildren<KButton *>(m_keyName);
    if (named.isEmpty())
        return; // no card (yet): the keyboard waits on the list
    KButton *again = nullptr;
    for (KButton *b : named)
        if (b->property(role_list_detail::kRequestKey).toString() == m_keyRequest)
            again = b;
    if (!again)
        again = named.at(std::clamp<qsizetype>(m_keyAt, 0, named.size() - 1));
    m_keyName.clear();
    again->setFocus(Qt::OtherFocusReason);
    // A card just built is shown from the event loop, and a hidden button takes no keyboard: it is
    // given again once shown, unless the keyboard has left the list meanwhile.
    QMetaObject::invokeMethod(
        again,
        [again, list = QPointer<RoleList>(this)] {
            if (list && list->window()->focusWidget() == list && again->isEnabled())
                again->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void RoleList::rebuild() {
    auto *u = Di::tryFind<UserController>();
    const QList<RolesModel> list = u ? u->roleRequests.get() : QList<RolesModel>();
    // Whether the read is done matters to an empty list alone: cards are not built again for it.
    const bool readNone = list.isEmpty() && u && u->roleRequestsRead.get();
    Shown now{list, u && u->roleRequestsFailed.get(), readNone, u ? u->sessionUser.get().id : QString()};
    if (m_shown == now)
        return; // the cards on show are these already
    m_shown = std::move(now);
    ++m_builds;
    noteKeyboard();
    LayoutReset::clear(m_layout);
    m_cards = 0;
    if (u && u->roleRequestsFailed.get()) {
        // Not "no requests": the list shown (if any) is the one read before.
        LoadFailedOptions o;
        o.form = list.isEmpty() ? LoadFailedOptions::Form::Column : LoadFailedOptions::Form::Inline;
        o.objectName = QStringLiteral("roleRequestsLoadFailed");
        o.retryName = QStringLiteral("roleRequestsRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading role requests");
        o.onRetry = [] {
            if (auto *uc = Di::tryFind<UserController>())
                fireAndForget(uc->retryRoleRequests(), "retryRoleRequests");
        };
        m_layout->addWidget(new LoadFailedView(QStringLiteral("Role requests could not be loaded."), o));
        if (list.isEmpty()) {
            m_layout->addStretch();
            return;
        }
    }
    if (list.isEmpty()) {
        // Nothing while the first page is on its way; once the school has answered with none, a
        // page that said nothing at all is told "No content found".
        if (m_shown->read) {
            m_layout->addSpacing(16);
            m_layout->addWidget(contentNotFound());
        }
        m_layout->addStretch();
        return;
    }
    const QString me = u->sessionUser.get().id;
    auto *divider = kitDivider();
    divider->setLineWidth(3);
    auto *heading = new QLabel(QStringLiteral("Existing Role Requests "));
    heading->setObjectName(QStringLiteral("roleListHeading"));
    QList<QWidget *> cards;
    for (const RolesModel &r : list) {
        const bool granted = r.Status == QLatin1String("1");
        const bool waiting = r.Status == QLatin1String("0");
        if ((m_existing && !granted) || (!m_existing && !waiting))
            continue;
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("roleRequestCard"));
        card->setMinimumHeight(160);
        auto *cl = new QVBoxLayout(card);
        auto *title = KitText::plainLabel(r.RolDesc.isEmpty() ? QStringLiteral("Role") : r.RolDesc);
        title->setObjectName(QStringLiteral("roleRequestTitle"));
        cl->addWidget(title);
        cl->addWidget(KitText::plainLabel(QStringList{r.Name, r.Surname}.join(QLatin1Char(' ')).trimmed()));
        cl->addWidget(KitText::plainLabel(r.Email));
        auto *row = new QHBoxLayout;
        const QString uPerm = r.uPermissionID;
        QList<KButton *> actions;
        if (m_existing) {
            if (r.RoleID == QLatin1String("1") && r.UID == me) {
                // The administrator's own role cannot be removed here: the button is inactive (out
                // of the Tab order, said as unavailable), not a button that does nothing.
                KButton *own = IdentityUi::button(QStringLiteral("Admin Account"), 0xFF9E9E9E, QStringLiteral("adminAccount"), [] {});
                own->setDisabledState(true);
                row->addWidget(own);
            } else {
                actions << IdentityUi::button(QStringLiteral("Remove"), 0xFF57607A, QStringLiteral("removeRole"), [this, uPerm] {
                    fireAndForget(role_list_detail::decide(this, false, uPerm, role_list_detail::shownRole(), QString()),
                                  "requestRoleDelete");
                });
            }
        } else {
            actions << IdentityUi::button(QStringLiteral("Decline"), 0xFFF44336, QStringLiteral("declineRole"), [this, uPerm] {
                fireAndForget(role_list_detail::decide(this, false, uPerm, role_list_detail::shownRole(), QString()), "requestRoleDelete");
            });
            actions << IdentityUi::button(QStringLiteral("Approve"), 0xFF3279B6, QStringLiteral("approveRole"), [this, uPerm] {
                fireAndForget(role_list_detail::decide(this, true, uPerm, role_list_detail::shownRole(), QString()), "requestRoleApprove");
            });
        }
        // Every card has the same buttons: each is said with the person and role it decides on
        // ("Approve Lerato Nkosi, Teacher"), so a reader moving by Tab knows whose request it is.
        for (KButton *b : actions) {
            KitAccessibility::nameAfter(b, role_list_detail::requester(r));
            b->setProperty(role_list_detail::kRequestKey, uPerm);
            row->addWidget(b);
        }
        cl->addLayout(row);
        cards << card;
    }
    m_cards = int(cards.size());
    m_layout->addWidget(divider);
    m_layout->addWidget(heading);
    for (QWidget *c : cards)
        m_layout->addWidget(c);
    if (cards.isEmpty()) {
        m_layout->addSpacing(16);
        m_layout->addWidget(contentNotFound());
    }
    m_layout->addStretch();
    giveKeyboardBack();
}
