/*
 * Draws the Google Drive status page and runs the connect, test and disconnect operations behind
 * its buttons. render() rebuilds the whole body from the assessment controller's notifiers, so an
 * operation changes the page only by changing the controller. The three operations are static
 * coroutines that look the controller up on each use, and so can finish after the page is
 * destroyed. Each takes a SentFor before its first await and asks it before telling an outcome,
 * because the user or the school may have changed meanwhile. Where the connection changed or may
 * have changed, the accounts are read again before the busy flag is cleared.
 */
#include "views/assessments/cloud_storage_setup_screen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controllers/assessments/assessment_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/assessments/assessment_service.h"
#include "services/assessments/cloud_auth_service.h"
#include "ui/after_frame.h"
#include "utils/gateway/reply_text.h"
#include "utils/gateway/sent_for.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "views/assessments/assessment_snack.h"
#include "views/assessments/assessment_ui.h"
#include "views/assessments/station_kit.h"
#include "widgets/style/app_style.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/utils/layout_reset.h"

namespace cloud_storage_setup_screen_detail {
// Constructing this namespace-scope object adds the route, so nothing has to call it. The factory
// ignores its RouteCtx, as the page takes no arguments.
const PageRegistry::Add route(QStringLiteral("/assessments/cloud-setup"), [](const RouteCtx &) { return new CloudStorageSetupScreen(); });

// Code points from Unicode's private use area, which mean something only in the icon font. The
// buttons below pass 0 in place of one while they show a busy spinner.
constexpr char16_t kInfo = 0xe88e;
constexpr char16_t kCloud = 0xe2bd;
constexpr char16_t kEmail = 0xe0be;
constexpr char16_t kSync = 0xe627;
constexpr char16_t kScience = 0xea4b;
constexpr char16_t kLinkOff = 0xe16f;
constexpr char16_t kRefresh = 0xe5d5;
const QColor kRed{0xF4, 0x43, 0x36};

// Looks the controller up each time instead of keeping a pointer, since the caller may outlive the
// page; with no controller registered the change is skipped. An open page listens to this flag and
// redraws, which is how the button turns busy.
void setConnecting(bool on) {
    if (auto *c = Di::tryFind<AssessmentController>())
        c->isConnecting.set(on);
}
void setTesting(bool on) {
    if (auto *c = Di::tryFind<AssessmentController>())
        c->isTesting.set(on);
}
// Reads false when no controller is registered, so a disconnect can still be sent then.
bool disconnecting() {
    auto *c = Di::tryFind<AssessmentController>();
    return c && c->isDisconnecting.get();
}
void setDisconnecting(bool on) {
    if (auto *c = Di::tryFind<AssessmentController>())
        c->isDisconnecting.set(on);
}
// The operations await this before they clear their busy flag, so the flag stays set until the new
// status has been read. Without a controller it ends at once.
QCoro::Task<> reloadAccounts() {
    if (auto *c = Di::tryFind<AssessmentController>())
        co_await c->checkCloudAccounts();
}
// Only 1 goes without the "s": 1 and "day" give "1 day ago", 3 and "hour" give "3 hours ago".
QString plural(qint64 n, const char *unit) {
    return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(unit) + (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" ago");
}
} // namespace cloud_storage_setup_screen_detail

// The app bar is built once. What lies under it belongs to m_body, which render() empties and
// fills again.
CloudStorageSetupScreen::CloudStorageSetupScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cloudStorageSetupScreen"));
    m_controller = &AssessmentController::ensure();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new PlainAppBar(QStringLiteral("Cloud Storage Setup"), true, {}, this));
    auto *host = new QWidget(this);
    m_body = new QVBoxLayout(host);
    m_body->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(host, 1);
    // These six are the notifiers whose values render() and providerCard() read; a new value read
    // there needs its notifier here, or the page goes stale. The casts give the list one pointer
    // type. With the page as context, the connections end with it.
    for (Notifier *n : {static_cast<Notifier *>(&m_controller->cloudAccounts), static_cast<Notifier *>(&m_controller->isCheckingCloud),
                        static_cast<Notifier *>(&m_controller->isConnecting), static_cast<Notifier *>(&m_controller->isTesting),
                        static_cast<Notifier *>(&m_controller->isDisconnecting), static_cast<Notifier *>(&m_controller->cloudCheckFailed)})
        connect(n, &Notifier::changed, this, [this] { render(); });
    // Draws first from what the controller already holds, before any new read has started.
    render();
    // Another school chosen while the page is open: its accounts are read (the last school's are
    // gone, and "Not Connected" with Connect stood for a Drive the new school may well have).
    AssessmentUi::followSchool(this, QStringLiteral("/assessments/cloud-setup"),
                               [this] { fireAndForget(m_controller->checkCloudAccounts(), QStringLiteral("cloud accounts")); });
    // The read waits for a frame, so the page is up before it begins. The callback may run after
    // the page has been destroyed, which is why it holds a QPointer and not the bare pointer.
    QPointer<CloudStorageSetupScreen> self(this);
    afterFrame(this, [self] {
        if (self)
            fireAndForget(self->m_controller->checkCloudAccounts(), QStringLiteral("cloud accounts"));
    });
}

// Gives an age in the largest whole unit, cut down and not rounded. The current time is passed in,
// so the result depends only on the arguments and, for the date form, the local time zone.
QString CloudStorageSetupScreen::formatDateTime(const QString &text, const QDateTime &now) {
    namespace d = cloud_storage_setup_screen_detail;
    const QDateTime time = CloudAuthService::parseExpiry(text);
    if (!time.isValid())
        return text;
    const qint64 secs = time.secsTo(now);
    // A time ahead of now gives negative seconds and lands here too, so a server clock running
    // fast reads "Just now" and not a negative age.
    if (secs < 60)
        return QStringLiteral("Just now");
    // Integer division counts full days only: 691199 seconds is still 7 and reads "7 days ago",
    // while 691200 is 8 and shows the date.
    const qint64 days = secs / 86400;
    if (days > 7) {
        // Turned to local time before the date is taken, because late evening in UTC can already
        // be the next day for the user. The day comes first and nothing is padded, so the fourth
        // of March begins "4/3/".
        const QDate day = time.toLocalTime().date();
        return QString::number(day.day()) + QLatin1Char('/') + QString::number(day.month()) + QLatin1Char('/') + QString::number(day.year());
    }
    // 172799 seconds, one short of two days, still gives "1 day ago".
    if (days >= 1)
        return d::plural(days, "day");
    // Less than a day is left here, so the count runs from 1 to 23; 7199 seconds gives "1 hour
    // ago".
    if (secs >= 3600)
        return d::plural(secs / 3600, "hour");
    // Between 60 and 3599 seconds are left, so the count is 1 to 59 and never 0.
    return d::plural(secs / 60, "minute");
}

// Touches no page member, so it may run on after the page has closed. The result has three
// outcomes: connected, perhaps connected, and not connected; only the first two read the accounts
// again.
QCoro::Task<> CloudStorageSetupScreen::connectProvider() {
    namespace d = cloud_storage_setup_screen_detail;
    // Set before the first await, so that the redraw turns Connect off while the sign-in is open.
    d::setConnecting(true);
    // The page may be gone and the user signed out, or at another school, when the sign-in ends:
    // a Drive connected (or maybe connected) is told only to the user who asked, at the school it
    // was asked for; a connect that saved nothing (the school changed during the sign-in) is still
    // told to that user.
    const SentFor sentFor = SentFor::now();
    try {
        const CloudAuthResult result = co_await CloudAuthService::signInWithGoogle();
        // An unknown outcome is left out on purpose: the account may have been saved, so it must
        // not be told at another school.
        const bool savedNothing = !result.success && !result.outcomeUnknown;
        // With the same user at another school, a plain failure is still told, while a success or
        // an unknown outcome is not. Once the session is another one, nothing is told.
        if (!sentFor.stillHere() && !(savedNothing && sentFor.sameSession())) {
            // not this user's or school's to be told
        } else if (result.success) {
            AssessmentSnack::success(QStringLiteral("Success"),
                                     result.message.isEmpty() ? QStringLiteral("Google Drive connected successfully") : result.message, 3000);
            // The sign-in result is not written to the controller here; the card turns to
            // "Connected" only through this new read.
            co_await d::reloadAccounts();
        } else if (result.outcomeUnknown) {
            // It may have been connected: not told as failed, and the accounts are read again.
            AssessmentSnack::warning(QStringLiteral("No Reply"), result.message, 6000);
            co_await d::reloadAccounts();
        } else {
            AssessmentSnack::failure(QStringLiteral("Connection Failed"),
                                     result.message.isEmpty() ? QStringLiteral("Failed to connect Google Drive") : result.message, 4000);
        }
    } catch (const std::exception &e) {
        // The error's own text is for the console; the user reads what failed.
        Console::line(QStringLiteral("Cloud storage connect failed: ") + HttpService::maskSecrets(QString::fromUtf8(e.what())));
        // The console line is written in any case, the snack only while user and school are still
        // those of the click. C++ allows no co_await inside a catch handler, so a reread of the
        // accounts could not stand here.
        if (sentFor.stillHere())
            AssessmentSnack::failure(QStringLiteral("Error"),
                                     QStringLiteral("An error occurred: Google Drive could not be connected. Please try again."), 4000);
    }
    // No branch above returns early and standard exceptions are caught, so each outcome comes
    // through here. A co_return added above would leave the button on "Connecting...".
    d::setConnecting(false);
}

// Works in two steps: the token is checked, and only if that finds it neither unreadable nor
// invalid is the folder request sent. The accounts are not read again, whatever the result.
QCoro::Task<> CloudStorageSetupScreen::testFolderCreation() {
    namespace d = cloud_storage_setup_screen_detail;
    d::setTesting(true);
    // Taken before the first await: taken later, it would describe the user and school at the time
    // of the reply and not those of the click.
    const SentFor sentFor = SentFor::now();
    try {
        const CloudAuthService::TokenCheck check = co_await CloudAuthService::checkGoogleToken();
        if (!sentFor.stillHere()) {
            // not this user's or school's to be told
        } else if (check == CloudAuthService::TokenCheck::Unchecked) {
            // Nothing is known of the token: reconnecting is not the answer to a status that could not be read.
            AssessmentSnack::warning(QStringLiteral("Status Unknown"),
                                     QStringLiteral("The Google Drive connection could not be checked. Please try again."), 4000);
        } else if (check == CloudAuthService::TokenCheck::Invalid) {
            AssessmentSnack::warning(QStringLiteral("Token Expired"), QStringLiteral("Failed to refresh Google Drive token. Please reconnect."), 4000);
        } else {
            // The name ends in the local time to the second, such as 14:05:09, so tests started in
            // different seconds ask for different folders.
            const QString folder = QStringLiteral("Quorvale Test - ") + Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const std::optional<Json> reply = co_await AssessmentService::testGoogleDriveSetup(folder);
            // Asked a second time because user or school can also change during the folder
            // request; the answer from before it no longer holds.
            if (!sentFor.stillHere()) {
                // not this user's or school's to be told
            } else if (AssessmentService::cloudConfirmed(reply)) {
                AssessmentSnack::success(QStringLiteral("Test Successful"),
                                         QStringLiteral("Google Drive is connected and working correctly. Assessment files will be stored in the cloud."), 4000);
            } else {
                AssessmentSnack::failure(QStringLiteral("Test Failed"),
                                         ReplyText::messageOr(reply, QStringLiteral("Failed to connect to Google Drive. Please try reconnecting.")), 4000);
            }
        }
    } catch (const std::exception &e) {
        // An exception's text can repeat parts of a request, so it is masked before it reaches the
        // console.
        Console::line(QStringLiteral("Cloud storage test failed: ") + HttpService::maskSecrets(QString::fromUtf8(e.what())));
        if (sentFor.stillHere())
            AssessmentSnack::failure(QStringLiteral("Test Error"),
                                     QStringLiteral("An error occurred: the Google Drive connection could not be tested. Please try again."), 4000);
    }
    // Turns the test button on again; it has to stay after the catch so that a failed test clears
    // the flag as well.
    d::setTesting(false);
}

QCoro::Task<> CloudStorageSetupScreen::disconnectProvider() {
    namespace d = cloud_storage_setup_screen_detail;
    // One disconnect at a time: a second would be refused as having nothing to remove.
    if (d::disconnecting())
        co_return;
    // No await stands between the guard and this line, so two calls on the UI thread cannot both
    // get past the guard. An await put between them would let a second one in.
    d::setDisconnecting(true);
    AssessmentSnack::show(QStringLiteral("Disconnecting"), QStringLiteral("Removing Google Drive connection..."), AssessmentSnack::kInfo, 2000);
    const SentFor sentFor = SentFor::now();
    try {
        const AssessmentService::Written written = co_await AssessmentService::disconnectCloudAccountOutcome();
        // Refers into `written`, which lives in the coroutine's frame and so stays valid across
        // the awaits below. The order of the branches matters: a reply that did arrive is judged
        // by its content, and only a missing one can count as an unknown outcome.
        const std::optional<Json> &reply = written.reply;
        if (!sentFor.stillHere()) {
            // not this user's or school's to be told
        } else if (!reply && written.outcomeUnknown) {
            // It may have been disconnected: not told as failed, and the accounts are read again.
            AssessmentSnack::warning(QStringLiteral("No Reply"), QString::fromLatin1(kDisconnectNoReplyText), 6000);
            co_await d::reloadAccounts();
        } else if (AssessmentService::cloudConfirmed(reply)) {
            // Only a reply that cloudConfirmed() accepts is told as done. What is left after it,
            // including no reply with a known outcome, is told as failed.
            AssessmentSnack::success(QStringLiteral("Disconnected"), ReplyText::messageOr(reply, QStringLiteral("Google Drive disconnected successfully")), 3000);
            co_await d::reloadAccounts();
        } else {
            AssessmentSnack::failure(QStringLiteral("Disconnect Failed"), ReplyText::messageOr(reply, QStringLiteral("Failed to disconnect Google Drive")), 4000);
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Cloud storage disconnect failed: ") + HttpService::maskSecrets(QString::fromUtf8(e.what())));
        if (sentFor.stillHere())
            AssessmentSnack::failure(QStringLiteral("Error"),
                                     QStringLiteral("An error occurred: Google Drive may not have been disconnected. Please check the "
                                                    "connection and try again."),
                                     4000);
    }
    // Until this runs, the guard at the top turns each further disconnect away and the button
    // stays off.
    d::setDisconnecting(false);
}

// Not static like the operations, because it reads m_confirmAnswer and belongs to the open page.
QCoro::Task<> CloudStorageSetupScreen::showDisconnectDialog() {
    namespace d = cloud_storage_setup_screen_detail;
    // The dialog may stay open for long and the page may be destroyed under it. The pointer is
    // checked before anything else after the await, and with the page gone even a yes is dropped.
    QPointer<CloudStorageSetupScreen> alive(this);
    bool yes = false;
    // An answer set ahead serves once: after the reset the next call shows the dialog again.
    if (m_confirmAnswer) {
        yes = *m_confirmAnswer;
        m_confirmAnswer.reset();
    } else {
        const QString message = QStringLiteral("Are you sure you want to disconnect Google Drive?\n\nExisting assessments stored in the cloud "
                                               "will remain accessible, but new assessments cannot be stored there until you reconnect.");
        const QString fill = AssessmentUi::hex(d::kRed);
        yes = co_await StationKit::askToDisconnect(QStringLiteral("cloud"), message, fill);
        if (!alive)
            co_return;
    }
    // Started without being awaited: the disconnect is static and needs neither this coroutine nor
    // the page to last.
    if (yes)
        fireAndForget(disconnectProvider(), QStringLiteral("disconnect cloud account"));
}

// Reads the live widgets, so a connect under way gives "Connecting... (disabled)". The list is
// empty while the spinner shows, as there is no card then.
QStringList CloudStorageSetupScreen::buttonTexts() const {
    QStringList out;
    if (!m_providerCard)
        return out;
    for (QPushButton *b : m_providerCard->findChildren<QPushButton *>())
        out << b->text() + (b->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
    return out;
}

// Takes the bare button text, without the " (disabled)" that buttonTexts() adds. A disabled button
// or a text that matches none does nothing.
void CloudStorageSetupScreen::pressButton(const QString &text) {
    if (!m_providerCard)
        return;
    for (QPushButton *b : m_providerCard->findChildren<QPushButton *>())
        if (b->text() == text && b->isEnabled())
            b->click();
}

void CloudStorageSetupScreen::render() {
    // Cleared before the widgets go: while the spinner shows no new card is made, and a pointer
    // kept from the last drawing would dangle in buttonTexts() and pressButton().
    m_providerCard = nullptr;
    m_details.clear();
    m_chip.clear();
    // Has to come before the clear, which removes the control that holds the keyboard.
    m_keyboard.note();
    LayoutReset::clear(m_body);
    // During a check the spinner stands alone, with chip text and detail rows left empty. The
    // early return skips restore(), as there is no control yet to give the keyboard to.
    m_spinnerShown = m_controller->isCheckingCloud.get();
    if (m_spinnerShown) {
        auto *spin = StationKit::spinner(36, AssessmentUi::kBlue);
        m_body->addStretch(1);
        m_body->addWidget(spin, 0, Qt::AlignCenter);
        m_body->addStretch(1);
        return;
    }
    QVBoxLayout *column = nullptr;
    // Returns the scroll area for the body and hands its inner column back through the pointer;
    // the cards go into the column. StationKit::card() works the same way.
    auto *scroll = StationKit::scrollBody(&column, 16, 16);
    column->addWidget(introCard());
    column->addWidget(providerCard());
    column->addWidget(howToCard());
    // Takes up the spare height, so the cards keep their own and stay at the top.
    column->addStretch(1);
    m_body->addWidget(scroll);
    m_keyboard.restore();
}

QWidget *CloudStorageSetupScreen::introCard() {
    namespace d = cloud_storage_setup_screen_detail;
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col, QColor(0xE3, 0xF2, 0xFD));
    auto *head = new QHBoxLayout();
    head->addWidget(AssessmentUi::iconLabel(d::kInfo, AssessmentUi::kBlue, 24));
    head->addWidget(StationKit::label(QStringLiteral("Cloud Storage for Assessments"), QStringLiteral("font-weight: bold; font-size: 16px;")), 1);
    col->addLayout(head);
    col->addWidget(StationKit::label(QStringLiteral("Connect your school's Google Drive account to:")));
    // The bullet is not ASCII, so the lines are read as UTF-8; as Latin-1 its three bytes would
    // show as three wrong characters.
    for (const char *line : {"• Store assessment PDFs in the cloud", "• Automatically share with teachers and admins",
                             "• Enable collaborative marking", "• Access from anywhere"})
        col->addWidget(StationKit::label(QString::fromUtf8(line)));
    return card;
}

// Builds one of three cards: status unknown, with Refresh alone; not connected, with Connect for
// administrators; connected, with the details and the buttons. It also fills m_providerCard,
// m_chip and m_details, which the test accessors read.
QWidget *CloudStorageSetupScreen::providerCard() {
    namespace d = cloud_storage_setup_screen_detail;
    const std::optional<Json> accounts = m_controller->cloudAccounts.get();
    const Json google = accounts ? TypeUtil::field(*accounts, "googleDrive") : Json();
    // Nothing read yet gives a null Json, which is no object and so counts as not connected, as
    // does a value of another type.
    const bool connected = google.is_object() && TypeUtil::toBool(TypeUtil::field(google, "connected"));
    // Administrators' buttons are left out for others, not just turned off. No notifier stands for
    // the role here, so a changed role shows at the next redraw.
    const bool admin = AssessmentUi::isAdmin();
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    card->setObjectName(QStringLiteral("cloudProviderCard"));
    m_providerCard = card;
    auto *head = new QHBoxLayout();
    head->addWidget(AssessmentUi::iconBadge(d::kCloud, AssessmentUi::kBlue, 40, 40, true));
    head->addWidget(StationKit::label(QStringLiteral("Google Drive"), QStringLiteral("font-weight: bold; font-size: 16px;")), 1);
    // A failed check counts only when no connected account is held: one still held from an earlier
    // read goes on showing "Connected".
    const bool unknown = !connected && m_controller->cloudCheckFailed.get();
    m_chip = connected ? QStringLiteral("Connected") : unknown ? QStringLiteral("Status Unknown") : QStringLiteral("Not Connected");
    // Darker shades of the green and grey, which read on their tints (the plain ones at 2.2 and 4.0:1).
    head->addWidget(connected ? AssessmentUi::chip(m_chip, QColor(0xE8, 0xF5, 0xE9), QColor(0x2E, 0x7D, 0x32))
                              : AssessmentUi::chip(m_chip, QColor(0xEE, 0xEE, 0xEE), QColor(0x61, 0x61, 0x61)));
    col->addLayout(head);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    col->addWidget(line);
    if (unknown) {
        // Not known to be unconnected: Connect would sign in again over an account that may be there.
        col->addWidget(StationKit::label(QStringLiteral("The cloud storage status could not be checked. Refresh to try again."),
                                         QStringLiteral("color: #C62828;")));
        auto *refresh = StationKit::button(QStringLiteral("Refresh Status"), d::kRefresh, AssessmentUi::kBlue, QStringLiteral("cloudRefresh"));
        connect(refresh, &QPushButton::clicked, this, [this] { fireAndForget(m_controller->checkCloudAccounts(), QStringLiteral("cloud accounts")); });
        col->addWidget(refresh);
        return card;
    }
    if (!connected) {
        col->addWidget(StationKit::label(QStringLiteral("Not connected. Connect to enable cloud storage for assessments."), QStringLiteral("color: %1;").arg(KitColors::mutedText.name())));
        if (admin) {
            const bool busy = m_controller->isConnecting.get();
            auto *b = StationKit::button(busy ? QStringLiteral("Connecting...") : QStringLiteral("Connect Google Drive"), busy ? 0 : d::kCloud,
                                         AssessmentUi::kBlue, QStringLiteral("cloudConnect"));
            if (busy)
                StationKit::addBusySpinner(b, Qt::white);
            // connectProvider() does not check the flag itself, so this is what keeps a second
            // sign-in from starting.
            b->setEnabled(!busy);
            // Captures nothing, since the sign-in must go on if the page and this button are
            // destroyed during it.
            connect(b, &QPushButton::clicked, this, [] { fireAndForget(connectProvider(), QStringLiteral("connect Google Drive")); });
            col->addWidget(b);
        }
        return card;
    }
    // Null is tested before the conversion, so an account without an address reads "N/A".
    const QString email = TypeUtil::field(google, "email").is_null() ? QStringLiteral("N/A") : TypeUtil::toStr(TypeUtil::field(google, "email"), QStringLiteral("N/A"));
    const QString syncText = TypeUtil::field(google, "lastSync").is_null() ? QString() : TypeUtil::toStr(TypeUtil::field(google, "lastSync"), QString());
    // No sync time reads "Never". Other text goes through formatDateTime(), which gives back what
    // it cannot parse.
    const QString sync = syncText.isEmpty() ? QStringLiteral("Never") : formatDateTime(syncText, Clock::now());
    for (const auto &[icon, name, value] : {std::tuple{d::kEmail, QStringLiteral("Account"), email}, std::tuple{d::kSync, QStringLiteral("Last Sync"), sync}}) {
        auto *row = new QHBoxLayout();
        row->addWidget(AssessmentUi::iconLabel(icon, AssessmentUi::kGrey, 18));
        row->addWidget(StationKit::label(name + QStringLiteral(": "), QStringLiteral("font-weight: 500;")));
        // One line cut to the card: a long account address widened the page past the window,
        // and the status chip and the buttons went off its right edge.
        auto *v = new KElidedLabel(value);
        v->setObjectName(QStringLiteral("cloudDetailValue"));
        row->addWidget(v, 1);
        col->addLayout(row);
        // Keeps the whole value even where the label on screen is cut.
        m_details << name + QStringLiteral(": ") + value;
    }
    auto *buttons = new QHBoxLayout();
    auto *refresh = StationKit::button(QStringLiteral("Refresh Status"), d::kRefresh, AssessmentUi::kBlue, QStringLiteral("cloudRefresh"));
    connect(refresh, &QPushButton::clicked, this, [this] { fireAndForget(m_controller->checkCloudAccounts(), QStringLiteral("cloud accounts")); });
    buttons->addWidget(refresh, 1);
    if (admin) {
        auto *disconnect = StationKit::button(QStringLiteral("Disconnect"), d::kLinkOff, d::kRed, QStringLiteral("cloudDisconnect"));
        // Turned off only once the disconnect itself runs, not while the dialog asks; the text
        // stays the same, unlike that of Connect and Test.
        disconnect->setEnabled(!m_controller->isDisconnecting.get());
        connect(disconnect, &QPushButton::clicked, this, [this] { fireAndForget(showDisconnectDialog(), QStringLiteral("disconnect dialog")); });
        buttons->addWidget(disconnect, 1);
    }
    col->addLayout(buttons);
    if (admin) {
        const bool testing = m_controller->isTesting.get();
        auto *test = StationKit::button(testing ? QStringLiteral("Testing...") : QStringLiteral("Test Folder Creation"), testing ? 0 : d::kScience,
                                        AssessmentUi::kOrange, QStringLiteral("cloudTest"));
        if (testing)
            StationKit::addBusySpinner(test, Qt::white);
        test->setEnabled(!testing);
        // Static like the connect, so a test started here reports even after the page has closed.
        connect(test, &QPushButton::clicked, this, [] { fireAndForget(testFolderCreation(), QStringLiteral("test folder creation")); });
        col->addWidget(test);
    }
    return card;
}

// Fixed text shown beside each state of the provider card. Its note on administrators matches
// providerCard(), which gives Connect to them alone.
QWidget *CloudStorageSetupScreen::howToCard() {
    namespace d = cloud_storage_setup_screen_detail;
    QVBoxLayout *col = nullptr;
    QWidget *card = StationKit::card(&col);
    col->addWidget(StationKit::label(QStringLiteral("How to Connect"), QStringLiteral("font-weight: bold; font-size: 16px;")));
    for (const char *line : {"1. Click \"Connect\" on the provider you want to use", "2. Sign in with your school's cloud account",
                             "3. Grant permissions for Quorvale to access storage", "4. Your assessment PDFs will now be stored in the cloud"})
        col->addWidget(StationKit::label(QString::fromUtf8(line)));
    col->addWidget(StationKit::label(QStringLiteral("Note: Only school administrators can connect cloud accounts."),
                                     QStringLiteral("color: %1; font-size: 11px; font-style: italic;").arg(KitColors::mutedText.name())));
    return card;
}
