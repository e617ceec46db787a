/*
 * Lets a gym administrator find a member, shows that member's documents in a pop-up and records a
 * visit. A picked label is turned back into a user, the membership is fetched, and the pop-up is
 * built from both; its buttons lead to the visit or to the user's edit route. One counter, raised
 * by each accepted pick and each school change, marks replies and pop-ups that have gone stale.
 * The school is remembered with the membership, so a visit is refused once the two no longer
 * match. Work that outlives a wait checks a guarded pointer or uses locals only, since the page
 * may be closed meanwhile.
 */
#include "views/activities/access_control_admin_page.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controllers/activities/access_control_controller.h"
#include "controllers/activities/activities_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/activities/access_control_service.h"
#include "services/app_navigation.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/media/pdf_screen.h"
#include "views/media/qr_scanner.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/dialogs/custom_popup.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

namespace access_control_admin_page_detail {
const PageRegistry::Add page(QStringLiteral("/accessControlAdminPage"), [](const RouteCtx &) { return new AccessControlAdminPage(); });

// Looks the controller up on each call and registers one when there is none, so callers need no
// null check and the page holds no pointer to it.
AccessControlController *ctrl() {
    if (auto *c = Di::tryFind<AccessControlController>())
        return c;
    return &Di::put<AccessControlController>();
}
// Read as 0xAARRGGBB by QColor::fromRgba: the leading FF is the alpha, and 0x004CAF50 would be
// fully transparent.
constexpr quint32 kGreen = 0xFF4CAF50;
constexpr quint32 kGrey = 0xFF9E9E9E;
} // namespace access_control_admin_page_detail

// Only a space starts a new word, and the rest of each word is lowered: "anna VAN-WYK" becomes
// "Anna Van-wyk". Two spaces in a row give an empty piece, which is left alone and joined back, so
// the spacing survives.
QString AccessControlAdminPage::capitalised(const QString &name) {
    QStringList words = name.split(QLatin1Char(' '));
    for (QString &w : words)
        if (!w.isEmpty())
            w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

AccessControlAdminPage::AccessControlAdminPage(QWidget *parent) : QWidget(parent) {
    using namespace access_control_admin_page_detail;
    setObjectName(QStringLiteral("accessControlAdminPage"));
    // Becomes null when the page is destroyed, so a callback that fires later does nothing instead
    // of using a dead page.
    QPointer<AccessControlAdminPage> self(this);
    m_modesBox = new QWidget;
    auto *mb = new QVBoxLayout(m_modesBox);
    mb->setContentsMargins(0, 0, 0, 0);

    // The order of adding fixes the indexes setMode() uses: 0 is the scanner, 1 the manual search.
    m_panels = new QStackedWidget;
    auto *scanner = new QWidget;
    auto *sl = new QVBoxLayout(scanner);
    auto *view = new QRScanner(QString(), true);
    view->setMinimumHeight(320);
    sl->addWidget(view);
    m_panels->addWidget(scanner);

    auto *manual = new QWidget;
    auto *ml = new QVBoxLayout(manual);
    ml->addWidget(new QLabel(QStringLiteral("Manually select gym member")));
    m_search = new KTextController({}, this);
    auto *members = new FixedAutoComplete(
        m_search, [self](const QString &picked) {
            if (self)
                fireAndForget(self->pickMember(picked), QStringLiteral("gym member"));
        },
        KSearchLoader([](QString typed) { return ctrl()->searchGymMembers(std::move(typed)); }), QStringLiteral("Members"), true,
        1000);
    members->setObjectName(QStringLiteral("gymMemberSearch"));
    ml->addWidget(members);
    auto *divider = kitDivider();
    ml->addWidget(divider);
    ml->addStretch(1);
    m_panels->addWidget(manual);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_modesBox, m_panels};
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new CustomAppBar(QStringLiteral("Admin Access Control"), o, this));
    // Needs the panels and the layout of the modes box, so it comes after both are built.
    setMode(0);
    // A member found at one school is not the next school's: a pick still out is dropped and the
    // member's pop-up closes, so no visit is recorded under the school chosen since.
    ChannelController::onSchoolChanged(this, [this] {
        // A pick numbered 3 that is still waiting finds 4 here and gives up; a pop-up built but
        // not yet opened is dropped by the same comparison.
        ++m_picksAsked;
        if (m_popup)
            KitModal::close(m_popup);
    });
}

// The button row is built anew on each call. The old one goes through deleteLater because the call
// usually comes from a tap on that very row, whose handler is still running.
void AccessControlAdminPage::setMode(int mode) {
    using namespace access_control_admin_page_detail;
    m_mode = mode;
    m_panels->setCurrentIndex(mode);
    // The chosen mode's button is green, the other grey.
    if (m_modes)
        m_modes->deleteLater();
    QPointer<AccessControlAdminPage> self(this);
    KButtonRowsOptions ro;
    ro.leftText = QStringLiteral("Qr Scanner");
    ro.rightText = QStringLiteral("Manual");
    ro.leftColor = QColor::fromRgba(mode == 0 ? kGreen : kGrey);
    ro.rightColor = QColor::fromRgba(mode == 1 ? kGreen : kGrey);
    ro.onLeftTap = [self] {
        if (self)
            self->setMode(0);
    };
    ro.onRightTap = [self] {
        if (self)
            self->setMode(1);
    };
    m_modes = new KButtonRows(ro, m_modesBox);
    m_modes->setObjectName(QStringLiteral("gymAdminModes"));
    // The mode shown is the checked button, for a screen reader as the green is for the eye.
    for (KButton *b : {m_modes->leftButton(), m_modes->rightButton()})
        b->setCheckable(true);
    // Comes after setCheckable, since a Qt button that is not checkable ignores setChecked.
    m_modes->leftButton()->setChecked(mode == 0);
    m_modes->rightButton()->setChecked(mode == 1);
    m_modesBox->layout()->addWidget(m_modes);
}

QString AccessControlAdminPage::searchText() const { return m_search->text(); }

QCoro::Task<> AccessControlAdminPage::pickMember(QString label) {
    QPointer<AccessControlAdminPage> alive(this);
    AccessControlController *c = access_control_admin_page_detail::ctrl();
    const QList<UserModel> members = c->members.get();
    // The labels are made from the same copy of the list that is indexed below, so a position in
    // one is a position in the other. A label no longer listed gives -1 and changes nothing.
    const qsizetype at = AccessControlController::memberLabels(members).indexOf(label);
    if (at < 0)
        co_return;
    // The user changes at once, the membership only when its reply arrives.
    m_user = members.at(at);
    const quint64 asked = ++m_picksAsked;
    // Taken before the wait: read afterwards, it could name a school chosen while the request was
    // out.
    const QString school = ActivitiesController::schoolId();
    const std::optional<AccessControlModel> membership = co_await c->fetchGymMember(m_user.id);
    if (!alive)
        co_return;
    if (asked != m_picksAsked)
        co_return; // another member was picked meanwhile: the pop-up is theirs, with their record
    // An empty result becomes a blank membership, and this flag lets addVisit() tell a failed read
    // from a member without a membership.
    m_membershipRead = membership.has_value();
    m_membership = membership.value_or(AccessControlModel{});
    m_membershipSchool = school;
    gymUserPopup();
}

// Builds from the user and membership held now, so pickMember() must have stored both first.
void AccessControlAdminPage::gymUserPopup() {
    const QString name = capitalised(m_user.fullName);
    QList<QWidget *> parts;
    auto *info = new QLabel(QStringLiteral("For more info of your profile, please view on the client side of gym member"));
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignCenter);
    parts << info;
    auto *box = new QLabel(QStringLiteral("<b>") + KitText::breakableHtml(name) + QStringLiteral("</b>"));
    box->setTextFormat(Qt::RichText);
    box->setWordWrap(true); // a long name stays within the dialog
    box->setObjectName(QStringLiteral("gymMemberName"));
    box->setStyleSheet(QStringLiteral("border: 1px solid #BDBDBD; border-radius: 8px; padding: 10px;"));
    parts << box;
    // An empty "pdfs_signed_path" (or a blank between two commas) names no document.
    QStringList signedDocs;
    // The trim serves the test only: "a.pdf, ,b.pdf" gives two documents, each name kept as it was
    // written.
    for (const QString &doc : m_membership.pdfsSignedPath.split(QLatin1Char(',')))
        if (!doc.trimmed().isEmpty())
            signedDocs << doc;
    if (!signedDocs.isEmpty()) {
        parts << new QLabel(QStringLiteral("<b>Signed PDFs</b>"));
        for (const QString &doc : signedDocs) {
            KButtonOptions b;
            // Captured by value, here and in the inner lambda, because both run after the loop's
            // reference is gone.
            b.onTap = [doc] {
                fireAndForget(Navigator::instance().push([doc] { return new PdfScreen(doc, QStringLiteral("assets/pdfs_signed/"), true, true); }),
                              QStringLiteral("signed pdf"));
            };
            auto *button = new KButton(doc, b);
            button->setObjectName(QStringLiteral("signedPdf"));
            parts << button;
        }
    }
    QPointer<AccessControlAdminPage> self(this);
    KButtonRowsOptions ro;
    ro.leftText = QStringLiteral("Update User");
    ro.rightText = QStringLiteral("Add Visit");
    ro.leftColor = QColor::fromRgb(0x3279B6);
    ro.rightColor = QColor::fromRgb(0x3279B6);
    // The user is handed over before the route opens, and the pop-up is closed first so that it
    // does not stay above the edit page.
    ro.onLeftTap = [self] {
        if (!self)
            return;
        if (auto *users = Di::tryFind<UserController>())
            users->editedUser.set(self->m_user);
        KPopup::closeTop();
        fireAndForget(AppNavigation::toNamed(QStringLiteral("/EditUser")), QStringLiteral("/EditUser"));
    };
    ro.onRightTap = [self] {
        KPopup::closeTop();
        if (self)
            fireAndForget(self->addVisit(), QStringLiteral("add visit"));
    };
    auto *buttons = new KButtonRows(ro);
    buttons->setObjectName(QStringLiteral("gymMemberActions"));
    parts << buttons;
    auto *popup = new CustomPopup(name, parts, 520, std::nullopt, true);
    popup->setObjectName(QStringLiteral("gymUserPopup"));
    m_popup = popup;
    const quint64 pick = m_picksAsked;
    // Opens on the next turn of the event loop. With the page as context, the timer does not fire
    // once the page is destroyed. A pop-up that has gone stale was never shown, so it is deleted
    // here.
    QTimer::singleShot(0, this, [this, popup, pick] {
        if (pick != m_picksAsked) { // another school (or member) since
            popup->deleteLater();
            return;
        }
        fireAndForget(KPopupStateful::popUp(popup), QStringLiteral("gym member popup"));
    });
}

// Both refusals come before anything is sent and return false with a message.
QCoro::Task<bool> AccessControlAdminPage::addVisit() {
    QPointer<AccessControlAdminPage> alive(this);
    if (m_membershipSchool != ActivitiesController::schoolId()) {
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Another school was chosen since this member was found; the visit was not recorded."));
        co_return false;
    }
    // An empty ID has two causes, told apart in the message: the read succeeded without a
    // membership, or there was no successful read.
    if (m_membership.ID.isEmpty()) {
        TopSnackBar::error(QStringLiteral("Error"), m_membershipRead
                                                        ? QStringLiteral("This member has no gym membership; the visit was not recorded.")
                                                        : QStringLiteral("The membership could not be loaded; the visit was not recorded."));
        co_return false;
    }
    const QString code = m_membership.memberCode();
    // Fixed before the request, so the visit carries the time of the press and not that of the
    // reply.
    const QDateTime now = Clock::now();
    // Must be taken before the wait: taken after it, it would describe the new session or school
    // and the check below would compare that with itself.
    const SentFor sentFor = SentFor::now();
    // From here on only locals are used, so the rest runs even when the page is gone.
    const AccessControlService::GymWrite out = co_await access_control_admin_page_detail::ctrl()->addVisitIn(code, now);
    // Left (Back) while the visit was out, what became of it is still said: unsaid, a refused visit
    // passed for recorded. Not once the session that sent it has ended or the school changed, the
    // page still shown or not: the desk would read it as a visit at the school chosen since.
    if (!sentFor.stillHere())
        co_return out.ok;
    // The order matters: an unknown outcome and a queued visit are told first, whatever "ok" says,
    // so neither is reported as refused. A visit recorded online matches no branch and shows no
    // message here.
    if (out.outcomeUnknown)
        TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("No reply came in time: the visit may have been recorded. Please "
                                                                   "check the member's visits before recording it again."));
    else if (out.queued) // kept offline: the gym has no visit yet, and a second press would queue another
        TopSnackBar::success(QStringLiteral("Saved offline"), QStringLiteral("The visit will be recorded once you are back online."));
    else if (!out.ok && !out.messageShown) // a reason the gateway has shown is not said a second time
        TopSnackBar::error(QStringLiteral("Error"), out.message.isEmpty() ? QStringLiteral("The visit was not recorded.")
                                                                          : QStringLiteral("The visit was not recorded: ") + out.message);
    // The write's own flag, whichever message was shown; the pop-up's button does not use it.
    co_return out.ok;
}
