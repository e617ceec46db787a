#include "views/media/nfc_scan_sheet.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <memory>

#include "core/async.h"
#include "core/clock.h"
#include "core/toaster.h"
#include "services/media/nfc_service.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace nfc_scan_sheet_detail {
constexpr char16_t kNfcIcon = 0xe1bb; // nfc

// What the read is doing, as the badge and the message show it.
enum class Shown { Reading, Found, Failed };
struct Look {
    char16_t icon;
    QColor mark;  // the icon
    QColor disc;  // the pale disc under it
    QColor text;  // the message: a darker shade, which reads on white
};
Look lookOf(Shown shown) {
    switch (shown) {
    case Shown::Found:
        return {MaterialIcons::checkCircle, QColor(0x4C, 0xAF, 0x50), QColor(0xE8, 0xF5, 0xE9), QColor(0x2E, 0x7D, 0x32)};
    case Shown::Failed:
        return {MaterialIcons::error, QColor(0xF4, 0x43, 0x36), QColor(0xFF, 0xEB, 0xEE), QColor(0xC6, 0x28, 0x28)};
    case Shown::Reading:
        break;
    }
    return {kNfcIcon, QColor(0x21, 0x96, 0xF3), QColor(0xE3, 0xF2, 0xFD), QColor(0x61, 0x61, 0x61)};
}

// The round status badge: the icon on its pale disc. While a read runs it pulses, 1.5 s from
// 0.8 to 1.2 times its size and back, easing in and out.
class StatusBadge : public QWidget {
public:
    static constexpr int kDisc = 96;
    static constexpr int kIcon = 48;
    static constexpr int kPulseMs = 1500;

    explicit StatusBadge(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("nfcStatusBadge"));
        setFixedSize(int(kDisc * 1.2) + 4, int(kDisc * 1.2) + 4);
        m_pulse = new QVariantAnimation(this);
        m_pulse->setStartValue(0.8);
        m_pulse->setEndValue(1.2);
        m_pulse->setDuration(kPulseMs);
        m_pulse->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_scale = v.toReal();
            update();
        });
        connect(m_pulse, &QVariantAnimation::finished, this, [this] {
            m_pulse->setDirection(m_pulse->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                      : QAbstractAnimation::Forward);
            m_pulse->start();
        });
    }
    void showState(Shown shown) {
        m_shown = shown;
        setAccessibleName(shown == Shown::Reading ? QStringLiteral("Reading")
                          : shown == Shown::Found ? QStringLiteral("Tag detected")
                                                  : QStringLiteral("No tag read"));
        if (shown == Shown::Reading) {
            if (m_pulse->state() != QAbstractAnimation::Running) {
                m_pulse->setDirection(QAbstractAnimation::Forward);
                m_pulse->start();
            }
        } else {
            m_pulse->stop();
            m_scale = 1.0;
        }
        update();
    }
    char16_t icon() const { return lookOf(m_shown).icon; }
    bool pulsing() const { return m_pulse->state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *) override {
        const Look look = lookOf(m_shown);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(m_scale, m_scale);
        p.setPen(Qt::NoPen);
        p.setBrush(look.disc);
        p.drawEllipse(QRectF(-kDisc / 2.0, -kDisc / 2.0, kDisc, kDisc));
        p.setFont(MaterialIcons::font(kIcon));
        p.setPen(look.mark);
        p.drawText(QRectF(-kDisc / 2.0, -kDisc / 2.0, kDisc, kDisc), Qt::AlignCenter, MaterialIcons::glyph(look.icon));
    }

private:
    QVariantAnimation *m_pulse = nullptr;
    Shown m_shown = Shown::Reading;
    qreal m_scale = 1.0;
};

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
    setAttribute(Qt::WA_TranslucentBackground); // paintEvent draws the sheet, its top corners curved
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(24, 8, 24, 16);
    l->setSpacing(12);
    auto *handle = new QWidget(this);
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: #BDBDBD; border-radius: 2px;"));
    l->addWidget(handle, 0, Qt::AlignHCenter);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("nfcSheetTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    heading->setAlignment(Qt::AlignCenter);
    l->addWidget(heading);
    m_badge = new nfc_scan_sheet_detail::StatusBadge(this);
    l->addWidget(m_badge, 0, Qt::AlignHCenter);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("nfcMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    l->addWidget(m_message);
    m_tryAgain = new QPushButton(QStringLiteral("Try Again"), this);
    m_tryAgain->setObjectName(QStringLiteral("nfcTryAgain"));
    m_tryAgain->setAccessibleName(QStringLiteral("Try Again"));
    m_tryAgain->setIcon(MaterialIcons::icon(MaterialIcons::refresh, QColor(0x21, 0x96, 0xF3), 18));
    connect(m_tryAgain, &QPushButton::clicked, this, [this] {
        m_scanning = true;
        m_error.clear();
        refresh();
        fireAndForget(startScan(), QStringLiteral("NFC scan"));
    });
    // At their own widths, centred: stretched across a wide window they read as bars, not buttons.
    m_tryAgain->setMinimumWidth(160);
    l->addWidget(m_tryAgain, 0, Qt::AlignHCenter);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("nfcClose"));
    // Cancel and Close are a text button: the words in the kit's blue, without a button's ground.
    m_close->setFlat(true);
    m_close->setMinimumWidth(160);
    QPalette closeColours = m_close->palette();
    closeColours.setColor(QPalette::ButtonText, KitColors::primary);
    m_close->setPalette(closeColours);
    connect(m_close, &QPushButton::clicked, this, [this] { Q_EMIT finished(QString()); });
    l->addWidget(m_close, 0, Qt::AlignHCenter);
    refresh();
}

NfcScanSheet::~NfcScanSheet() { fireAndForget(NfcService::stopScan(), QStringLiteral("NFC stop")); }

QString NfcScanSheet::messageText() const { return m_message->text(); }
bool NfcScanSheet::tryAgainShown() const { return !m_tryAgain->isHidden(); }
QString NfcScanSheet::closeText() const { return m_close->text(); }
void NfcScanSheet::paintEvent(QPaintEvent *) {
    constexpr qreal kCorner = 16;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath path;
    path.setFillRule(Qt::WindingFill); // the two shapes overlap: their union
    path.addRoundedRect(r, kCorner, kCorner);
    path.addRect(QRectF(r.left(), r.top() + kCorner, r.width(), r.height() - kCorner));
    p.fillPath(path.simplified(), Qt::white);
}

char16_t NfcScanSheet::badgeIcon() const { return m_badge->icon(); }
bool NfcScanSheet::badgePulsing() const { return m_badge->pulsing(); }

void NfcScanSheet::refresh() {
    using nfc_scan_sheet_detail::Shown;
    const Shown shown = m_scanning ? Shown::Reading : m_uid ? Shown::Found : Shown::Failed;
    if (m_scanning)
        m_message->setText(QStringLiteral("Hold device near NFC tag"));
    else if (m_uid)
        m_message->setText(QStringLiteral("Tag detected!"));
    else
        m_message->setText(m_error);
    m_badge->showState(shown);
    m_messageColour = nfc_scan_sheet_detail::lookOf(shown).text;
    m_message->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(m_messageColour.name()));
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
    o.fullHeight = true; // the height it needs: held to 9/16 of a small window, Close was cut off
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
    // An icon button: the NFC icon in the caller's colour, its tooltip also its name.
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("nfcScanButton"));
    m_button->setToolTip(tooltip);
    m_button->setAccessibleName(tooltip);
    m_button->setFlat(true);
    MaterialIcons::setButtonIcon(m_button, nfc_scan_sheet_detail::kNfcIcon, color);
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
