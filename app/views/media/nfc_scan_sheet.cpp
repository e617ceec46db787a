#include "views/media/nfc_scan_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/async.h"
#include "core/clock.h"
#include "core/toaster.h"
#include "services/media/nfc_service.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "widgets/static/loading_indicator.h"

namespace nfc_scan_sheet_detail {
// The look-up's wait: a centred spinner the user cannot dismiss.
QWidget *lookupProgress() {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("nfcLookupProgress"));
    box->setAccessibleName(QStringLiteral("Looking up the tag"));
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(24, 24, 24, 24);
    l->addWidget(new LoadingIndicator(36, box), 0, Qt::AlignCenter);
    return box;
}

QCoro::Task<> openAndPass(std::function<void(const QString &)> onTag) {
    const std::optional<QString> uid = co_await NfcScan::showNfcScanSheet();
    if (uid && onTag)
        onTag(*uid);
}
} // namespace nfc_scan_sheet_detail

NfcScanSheet::NfcScanSheet(const QString &title, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("nfcScanSheet"));
    setFocusPolicy(Qt::ClickFocus); // holds the keyboard while Try Again is hidden
    auto *l = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    heading->setAlignment(Qt::AlignCenter);
    l->addWidget(heading);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("nfcMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    l->addWidget(m_message);
    m_tryAgain = new QPushButton(QStringLiteral("Try Again"), this);
    m_tryAgain->setObjectName(QStringLiteral("nfcTryAgain"));
    m_tryAgain->setAccessibleName(QStringLiteral("Try Again"));
    connect(m_tryAgain, &QPushButton::clicked, this, [this] {
        m_scanning = true;
        m_error.clear();
        refresh();
        fireAndForget(startScan(), QStringLiteral("NFC scan"));
    });
    l->addWidget(m_tryAgain);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("nfcClose"));
    connect(m_close, &QPushButton::clicked, this, [this] { Q_EMIT finished(QString()); });
    l->addWidget(m_close);
    refresh();
}

NfcScanSheet::~NfcScanSheet() { fireAndForget(NfcService::stopScan(), QStringLiteral("NFC stop")); }

QString NfcScanSheet::messageText() const { return m_message->text(); }
bool NfcScanSheet::tryAgainShown() const { return !m_tryAgain->isHidden(); }
QString NfcScanSheet::closeText() const { return m_close->text(); }

void NfcScanSheet::refresh() {
    if (m_scanning)
        m_message->setText(QStringLiteral("Hold device near NFC tag"));
    else if (m_uid)
        m_message->setText(QStringLiteral("Tag detected!"));
    else
        m_message->setText(m_error);
    // Try Again pressed from the keyboard hides while the scan runs: the keyboard waits on the
    // sheet rather than passing on to Cancel (where the next Space would close the sheet), and is
    // back on Try Again when it shows again.
    const bool hideTryAgain = m_scanning || m_uid.has_value();
    if (hideTryAgain && window()->focusWidget() == m_tryAgain) {
        m_tryAgainFocusWaits = true;
        setFocus(Qt::OtherFocusReason);
    }
    m_tryAgain->setHidden(hideTryAgain);
    if (!hideTryAgain && m_tryAgainFocusWaits) {
        m_tryAgainFocusWaits = false;
        if (window()->focusWidget() == this)
            m_tryAgain->setFocus(Qt::OtherFocusReason);
    }
    m_close->setText(m_scanning ? QStringLiteral("Cancel") : QStringLiteral("Close"));
    m_close->setAccessibleName(m_close->text());
}

QCoro::Task<> NfcScanSheet::startScan() {
    QPointer<NfcScanSheet> alive(this);
    // Try Again pressed just after the time-out starts a new scan while the timed-out read is
    // still winding down (the reader is polled every 100 ms): that read's end is no news for the
    // new scan, whose timer and "Hold device near NFC tag" it must leave alone.
    const int turn = ++m_scanTurn;
    delete m_timer;
    m_timer = Clock::createTimer(this, kTimeLimitMs, true);
    connect(m_timer, &ClockTimer::timeout, this, [this, turn] {
        if (!m_scanning || turn != m_scanTurn)
            return;
        m_scanning = false;
        m_error = QStringLiteral("Scan timed out. Please try again.");
        refresh();
        fireAndForget(NfcService::stopScan(), QStringLiteral("NFC stop"));
    });
    m_timer->start();
    const std::optional<QString> uid = co_await NfcService::scanTagUid();
    if (!alive || turn != m_scanTurn)
        co_return;
    m_timer->stop();
    if (!uid) {
        // A reader gone since the sheet opened (unplugged, its service stopped) reads no tag:
        // "No tag detected" would have the user try tag after tag on a reader that is not there.
        const bool reader = co_await NfcService::isAvailable();
        if (!alive || turn != m_scanTurn)
            co_return;
        m_scanning = false;
        m_error = reader ? QStringLiteral("No tag detected. Try again.") : QStringLiteral("No NFC reader found. Connect the reader and try again.");
        refresh();
        co_return;
    }
    m_scanning = false;
    m_uid = uid;
    refresh();
    co_await Clock::delay(kShowFoundMs);
    if (!alive)
        co_return;
    Q_EMIT finished(*m_uid);
}

namespace NfcScan {

QCoro::Task<std::optional<QString>> showNfcScanSheet(QString title) {
    auto *sheet = new NfcScanSheet(title);
    // Closes the sheet itself, never an entry opened over it (or the page under a dismissed one).
    QObject::connect(sheet, &NfcScanSheet::finished, sheet, [sheet](const QString &uid) {
        Navigator::instance().closeWhenOnTop(sheet, uid.isEmpty() ? QVariant() : QVariant(uid));
    });
    fireAndForget(sheet->startScan(), QStringLiteral("NFC scan"));
    SheetOptions o;
    o.name = QStringLiteral("nfcScanSheet");
    const QVariant result = co_await Navigator::instance().showBottomSheet(sheet, o);
    if (!result.isValid() || result.toString().isEmpty())
        co_return std::nullopt;
    co_return result.toString();
}

QCoro::Task<std::optional<NfcTagModel>> showNfcScanAndResolve(QString title) {
    const std::optional<QString> uid = co_await showNfcScanSheet(title);
    if (!uid)
        co_return std::nullopt;
    QPointer<QWidget> progress = nfc_scan_sheet_detail::lookupProgress();
    DialogOptions o;
    o.dismissible = false;
    o.escapeCloses = true; // the look-up only reads: Escape gives it up, and the tag is then not acted on
    o.name = QStringLiteral("nfcLookupProgress");
    const std::shared_ptr<const bool> ended = Navigator::instance().openDialog(progress, o);
    NfcService::TagLookup found;
    const SentFor asked = SentFor::now();
    try {
        found = co_await NfcService::lookupTag(*uid);
    } catch (const std::exception &) {
    }
    if (*ended)
        co_return std::nullopt; // given up
    Navigator::instance().closeWhenOnTop(progress);
    // Answered after a sign-out, another sign-in or another school: the tag is the last
    // school's, not one to act on now, and its failure is no news for whoever is here now.
    if (!asked.unchanged()) {
        NfcService::logServiceError(QStringLiteral("lookupTag"), QStringLiteral("the session changed; the answer is dropped"));
        co_return std::nullopt;
    }
    // No answer says nothing about the tag: the user is told to scan again, not left guessing.
    if (found.failed) {
        ToastRequest t;
        t.title = QStringLiteral("Lookup Failed");
        t.message = QStringLiteral("Could not look up the tag. Check your connection and try again.");
        t.argb = 0xFFA51A10; // the kit's red: white reads on it
        t.textArgb = 0xFFFFFFFF;
        t.durationMs = 3000;
        Toaster::post(t);
    }
    co_return found.tag;
}

} // namespace NfcScan

NfcScanButton::NfcScanButton(std::function<void(const QString &)> onTag, const QString &tooltip, const QColor &color,
                             QWidget *parent)
    : QWidget(parent), m_onTag(std::move(onTag)) {
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(QStringLiteral("NFC"), this);
    m_button->setObjectName(QStringLiteral("nfcScanButton"));
    m_button->setToolTip(tooltip);
    m_button->setAccessibleName(tooltip);
    m_button->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    connect(m_button, &QPushButton::clicked, this, [this] {
        fireAndForget(nfc_scan_sheet_detail::openAndPass(m_onTag), QStringLiteral("NFC scan"));
    });
    l->addWidget(m_button);
    setVisible(false);
    fireAndForget(checkNfc(), QStringLiteral("NFC check"));
}

QCoro::Task<> NfcScanButton::checkNfc() {
    QPointer<NfcScanButton> alive(this);
    const bool available = co_await NfcService::isAvailable();
    if (!alive)
        co_return;
    m_available = available;
    setVisible(available);
}
