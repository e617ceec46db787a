/*
 * Builds the admin page that connects, disconnects and re-checks a school's Drive link. The page
 * keeps no connection state of its own: it listens to the notifiers of a shared controller, and a
 * change in one of them redraws the connection card from the controller's current values. Button
 * presses start controller coroutines, whose results come back through those same notifiers. The
 * explainer, folder preview and privacy cards are built once, and only the preview's texts change
 * with the school. Access is checked after the first frame and again on a school switch, and the
 * status is read only once that check passes.
 */
#include "views/assessments/drive_settings_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/assessments/drive_integration_controller.h"
#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "core/toaster.h"
#include "routes/page_registry.h"
#include "services/app_navigation.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/station_kit.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace drive_settings_page_detail {
// Constructing this namespace-scope object during static initialisation adds the route. The page
// is created without a parent, so whoever runs the factory takes it over.
const PageRegistry::Add route(QStringLiteral("/admin/drive-settings"), [](const RouteCtx &) { return new DriveSettingsPage(); });

// Glyph codes from the Unicode private use area: they mean something only in the icon font they
// are drawn with, and each fits in a single char16_t.
constexpr char16_t kCloudDone = 0xe2bf;
constexpr char16_t kCloudOff = 0xe2c1;
constexpr char16_t kLink = 0xe157;
constexpr char16_t kLinkOff = 0xe16f;
constexpr char16_t kRefresh = 0xe5d5;
constexpr char16_t kStorage = 0xe1db;
constexpr char16_t kFolder = 0xe2c7;
constexpr char16_t kPrivacy = 0xe32a;
// The same red as #C62828 in the Disconnect button's style sheet. Change both together, or the
// icon and the text beside it will differ.
const QColor kDarkRed{0xC6, 0x28, 0x28};
const QColor kAmber{0xFF, 0xB3, 0x00};

} // namespace drive_settings_page_detail

// The order matters: the controller is fetched before anything reads it, the card's host layout
// exists before the first render, and the folder labels exist before they are filled.
DriveSettingsPage::DriveSettingsPage(QWidget *parent) : QWidget(parent) {
    namespace d = drive_settings_page_detail;
    setObjectName(QStringLiteral("driveSettingsPage"));
    // Must be asked before the put below, after which the controller is registered either way. If
    // another part of the program had already registered it, this is false and the destructor
    // leaves it in place.
    m_ownsController = !Di::isRegistered<DriveIntegrationController>();
    m_controller = &Di::put<DriveIntegrationController>();

    auto *body = new QWidget;
    body->setMaximumWidth(980);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // Only this host is emptied and refilled by render(), so a status change leaves the other
    // cards alone.
    auto *connectionHost = new QWidget;
    m_connectionHost = new QVBoxLayout(connectionHost);
    m_connectionHost->setContentsMargins(0, 0, 0, 0);
    column->addWidget(connectionHost);

    QVBoxLayout *col = nullptr;
    QWidget *explainer = StationKit::card(&col);
    auto *row = new QHBoxLayout();
    row->addWidget(AssessmentUi::iconLabel(d::kStorage, AssessmentUi::kBlue, 28), 0, Qt::AlignTop);
    row->addWidget(StationKit::label(QStringLiteral("Connect your school's Google Drive to remove the 5 GB per-channel storage limit. All photos, videos, "
                                                    "and PDFs uploaded after connection will be saved directly to your Drive in organized folders.")),
                   1);
    col->addLayout(row);
    column->addWidget(explainer);

    // Reuses col, which from here on points into the preview card and no longer into the
    // explainer.
    QWidget *preview = StationKit::card(&col);
    col->addWidget(StationKit::label(QStringLiteral("Folder Structure Preview"), QStringLiteral("font-weight: bold;")));
    // One label for each path in m_folders, created empty. A fourth path needs a fourth label
    // here, since showFoldersOfSchool() stops at the shorter of the two lists.
    for (int i = 0; i < 3; ++i) {
        auto *r = new QHBoxLayout();
        r->addWidget(AssessmentUi::iconLabel(d::kFolder, d::kAmber, 20));
        m_folderLabels << StationKit::label(QString(), QStringLiteral("font-family: monospace;"));
        r->addWidget(m_folderLabels.last(), 1);
        col->addLayout(r);
    }
    showFoldersOfSchool();
    column->addWidget(preview);

    auto *note = new QFrame;
    note->setObjectName(QStringLiteral("drivePrivacyNote"));
    note->setStyleSheet(QStringLiteral("#drivePrivacyNote { background: #ECEFF1; border-radius: 8px; }"));
    auto *noteRow = new QHBoxLayout(note);
    noteRow->addWidget(AssessmentUi::iconLabel(d::kPrivacy, QColor(0x54, 0x6E, 0x7A), 22), 0, Qt::AlignTop);
    noteRow->addWidget(StationKit::label(QStringLiteral("Connecting Drive means your school's photos and documents are stored in your Drive account. "
                                                        "Quorvale retains only references.")),
                       1);
    column->addWidget(note);
    column->addStretch(1);

    auto *centre = new QWidget;
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    // The body grows up to its 980 pixels; the sides take what is left.
    centreRow->addStretch(1);
    // The factor of 1000 against 1 on each side gives the body nearly all the width until its
    // maximum stops it. At 800 pixels it takes about 798; at 1200 it stays at 980 and the sides
    // get about 110 each.
    centreRow->addWidget(body, 1000);
    centreRow->addStretch(1);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{centre};
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CustomAppBar(QStringLiteral("Google Drive Settings"), o, this));

    // The casts give the differently typed notifiers one common pointer type for the list. The
    // controller's scope is left out because nothing drawn here shows it.
    for (Notifier *n : {static_cast<Notifier *>(&m_controller->status), static_cast<Notifier *>(&m_controller->email),
                        static_cast<Notifier *>(&m_controller->refreshing), static_cast<Notifier *>(&m_controller->connecting),
                        static_cast<Notifier *>(&m_controller->disconnecting), static_cast<Notifier *>(&m_controller->statusUnread)})
        connect(n, &Notifier::changed, this, [this] { render(); });
    // The connections above fire only on later changes, so the first card has to be drawn by hand.
    render();
    // Another school chosen while the page is open: the last school's Drive is not shown for it,
    // and the page is the new school's administrators' only.
    ChannelController::onSchoolChanged(this, [this] {
        // Cleared before checkAdminAccess() starts a new read, so the old school's address is gone
        // even when that read is slow or is never started.
        m_controller->status.set(DriveStatus::Unknown);
        m_controller->statusUnread.set(false);
        m_controller->email.set(QString());
        m_controller->scope.set(QString());
        // The folder labels lie outside the connection card, so no render() would update them.
        showFoldersOfSchool();
        checkAdminAccess();
    });
    // The check may close the page, so it waits until the constructor has returned and the page
    // has been handed over. The guarded pointer covers a page destroyed before that frame comes.
    QPointer<DriveSettingsPage> self(this);
    afterFrame(this, [self] {
        if (self)
            self->checkAdminAccess();
    });
}

// Removes the controller only if this page registered it and it is still the registered one. If it
// was replaced or removed meanwhile, the pointers differ and the current registration is left
// alone.
DriveSettingsPage::~DriveSettingsPage() {
    // The status is followed only while the page is open.
    if (m_ownsController && Di::tryFind<DriveIntegrationController>() == m_controller)
        Di::remove<DriveIntegrationController>();
}

// Returns 0 when there is no usable school: no channel controller, an empty id, or text that is
// not a whole int. " 42 " gives 42, while "12a" and a number too large for int give 0.
int DriveSettingsPage::schoolId() {
    auto *channels = Di::tryFind<ChannelController>();
    if (!channels)
        return 0;
    bool ok = false;
    const int id = channels->selectedChannel.get().ChannelID.trimmed().toInt(&ok);
    return ok ? id : 0;
}

// The folders the selected school's uploads go to, named after it.
void DriveSettingsPage::showFoldersOfSchool() {
    // Without a channel controller, or with an empty school name, the paths show "Your Channel".
    // For a school named Hill School the first one ends in "Hill School / Gallery / 2026-05 /".
    auto *channels = Di::tryFind<ChannelController>();
    const QString name = channels ? channels->selectedChannel.get().SchoolName : QString();
    const QString school = name.isEmpty() ? QStringLiteral("Your Channel") : name;
    m_folders = {QStringLiteral("Quorvale / ") + school + QStringLiteral(" / Gallery / 2026-05 /"),
                 QStringLiteral("Quorvale / ") + school + QStringLiteral(" / Resources / PDFs /"),
                 QStringLiteral("Quorvale / ") + school + QStringLiteral(" / Videos / 2026-05 /")};
    for (int i = 0; i < m_folderLabels.size() && i < m_folders.size(); ++i)
        m_folderLabels[i]->setText(m_folders[i]);
}

bool DriveSettingsPage::isAdmin() { return AssessmentUi::isAdmin(); }

void DriveSettingsPage::checkAdminAccess() {
    if (!isAdmin()) {
        Toaster::post({.title = QStringLiteral("Access Denied"),
                       .message = QStringLiteral("Administrator privileges required."), .argb = 0xFFFFCDD2,
                       .position = ToastRequest::Position::Top, .durationMs = 3000, .textArgb = 0xFFC62828});
        // Only this page, never what was opened over it meanwhile; under a dialog it closes as
        // soon as the dialog goes, so the controls are never left to someone turned away.
        Navigator::instance().closeWhenOnTop(this);
        // Leaves before the read below, so the status is not requested for someone who was turned
        // away.
        return;
    }
    // With no usable school nothing is requested, and the card keeps showing the controller's
    // present state.
    const int sid = schoolId();
    if (sid > 0)
        fireAndForget(m_controller->refreshStatus(sid), QStringLiteral("drive status"));
}

// Asks first and disconnects only on a yes. An answer already held in m_confirmAnswer takes the
// place of the dialog.
QCoro::Task<> DriveSettingsPage::confirmDisconnect() {
    QPointer<DriveSettingsPage> alive(this);
    bool yes = false;
    if (m_confirmAnswer) {
        yes = *m_confirmAnswer;
        // A preset answer counts once; without the reset, later presses would skip the dialog too.
        m_confirmAnswer.reset();
    } else {
        const QString message = QStringLiteral("New uploads will use Quorvale storage again. Existing files in your Drive will not be deleted.");
        const QString fill = QStringLiteral("#F44336");
        // The page can be destroyed while the dialog is open, so alive is tested before any member
        // is touched again.
        yes = co_await StationKit::askToDisconnect(QStringLiteral("drive"), message, fill);
        if (!alive)
            co_return;
    }
    if (!yes)
        co_return;
    co_await m_controller->disconnect(schoolId());
}

QString DriveSettingsPage::headingText() const { return m_heading; }
QStringList DriveSettingsPage::folderLines() const { return m_folders; }

// Replaces the whole card instead of patching it. The button pointers are nulled first because
// they point into the card about to go, and m_disconnect stays null unless the new card has that
// button.
void DriveSettingsPage::render() {
    m_connect = nullptr;
    m_disconnect = nullptr;
    m_refresh = nullptr;
    // Noted before the old card is cleared and restored once the new one is in place, because a
    // keyboard user's focus may sit on a button that is being replaced.
    m_keyboard.note();
    LayoutReset::clear(m_connectionHost);
    m_connectionHost->addWidget(connectionCard());
    m_keyboard.restore();
}

// Builds a fresh card from the controller's values and sets m_heading and the button pointers as
// it goes, so it should be called only through render(), which resets those pointers.
QWidget *DriveSettingsPage::connectionCard() {
    namespace d = drive_settings_page_detail;
    const bool connected = m_controller->status.get() == DriveStatus::Connected;
    // Disables all three buttons together, whereas a spinner depends on its own button's flag:
    // while connecting, Disconnect is greyed out but does not spin.
    const bool busy = m_controller->isBusy();
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    card->setObjectName(QStringLiteral("driveConnectionCard"));
    auto *head = new QHBoxLayout();
    head->addWidget(connected ? AssessmentUi::iconBadge(d::kCloudDone, AssessmentUi::kGreen, 40, 48, true)
                              : AssessmentUi::iconBadge(d::kCloudOff, AssessmentUi::kOrange, 40, 48, true),
                    0, Qt::AlignTop);
    auto *texts = new QVBoxLayout();
    const QString mail = m_controller->email.get();
    // A status that could not be read is not a Drive that is not connected: the card said "Not
    // connected" (and offered no Disconnect) for a Drive that may well be connected.
    const bool unread = !connected && m_controller->status.get() == DriveStatus::Unknown && m_controller->statusUnread.get();
    // Connected is tested first, so a leftover unread flag cannot hide a working link. Connected
    // with no address reads "Connected as Google Drive"; Unknown with the unread flag set reads
    // "Connection status unknown".
    m_heading = connected ? QStringLiteral("Connected as ") + (mail.isEmpty() ? QStringLiteral("Google Drive") : mail)
                : unread  ? QStringLiteral("Connection status unknown")
                          : QStringLiteral("Not connected");
    auto *heading = StationKit::label(m_heading, QStringLiteral("font-weight: bold; font-size: 16px;"));
    heading->setObjectName(QStringLiteral("driveHeading"));
    texts->addWidget(heading);
    const QString line = connected ? QStringLiteral("New gallery and resource uploads will be stored in your school Drive.")
                         : unread  ? QStringLiteral("The Drive connection could not be checked. Refresh to try again.")
                                   : QStringLiteral("Connect once using the school Google account that should own uploaded files.");
    auto *lineLabel = StationKit::label(line, QStringLiteral("color: #424242;"));
    lineLabel->setObjectName(QStringLiteral("driveStatusLine"));
    texts->addWidget(lineLabel);
    head->addLayout(texts, 1);
    col->addLayout(head);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    const QString connectText = connected ? QStringLiteral("Reconnect Drive") : QStringLiteral("Connect Drive");
    // Icon code 0 is passed while connecting, since the spinner added below then marks the button.
    m_connect = StationKit::button(connectText, m_controller->connecting.get() ? 0 : d::kLink, AssessmentUi::kBlue, QStringLiteral("driveConnect"));
    if (m_controller->connecting.get())
        StationKit::addBusySpinner(m_connect, Qt::white);
    m_connect->setEnabled(!busy);
    // A click handler cannot await, so the coroutine is started and left to run. The school id is
    // read at the press, not when the card was drawn.
    connect(m_connect, &QPushButton::clicked, this, [this] { fireAndForget(m_controller->connect(schoolId()), QStringLiteral("connect drive")); });
    buttons->addWidget(m_connect);
    if (connected) {
        m_disconnect = new QPushButton(MaterialIcons::icon(d::kLinkOff, d::kDarkRed, 18), QStringLiteral("Disconnect"));
        m_disconnect->setObjectName(QStringLiteral("driveDisconnect"));
        m_disconnect->setAccessibleName(QStringLiteral("Disconnect"));
        m_disconnect->setMinimumHeight(44);
        // The last rule keeps the red on a disabled button whose ringTurning property is true;
        // being more specific than the plain disabled rule, it wins over the grey.
        m_disconnect->setStyleSheet(QStringLiteral("QPushButton { color: #C62828; border: 1px solid #C62828; border-radius: 8px; padding: 10px 16px; }"
                                                   " QPushButton:disabled { color: #BDBDBD; border-color: #BDBDBD; }"
                                                   " QPushButton[ringTurning=\"true\"]:disabled { color: #C62828; border-color: #C62828; }"));
        if (m_controller->disconnecting.get()) {
            m_disconnect->setIcon(QIcon());
            StationKit::addBusySpinner(m_disconnect, d::kDarkRed);
        }
        m_disconnect->setEnabled(!busy);
        connect(m_disconnect, &QPushButton::clicked, this, [this] { fireAndForget(confirmDisconnect(), QStringLiteral("disconnect drive")); });
        buttons->addWidget(m_disconnect);
    }
    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("driveRefresh"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh status"));
    m_refresh->setToolTip(QStringLiteral("Refresh status"));
    m_refresh->setIcon(MaterialIcons::icon(d::kRefresh, AssessmentUi::kBlue, 22));
    m_refresh->setAutoRaise(true);
    m_refresh->setEnabled(!busy);
    connect(m_refresh, &QToolButton::clicked, this, [this] { fireAndForget(m_controller->refreshStatus(schoolId()), QStringLiteral("drive status")); });
    buttons->addWidget(m_refresh);
    buttons->addStretch(1);
    col->addLayout(buttons);
    return card;
}
