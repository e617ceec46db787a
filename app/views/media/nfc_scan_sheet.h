#pragma once
// Reading one NFC tag for a feature: the scan sheet (a bottom sheet that reads one tag and hands
// back its UID), the read-and-resolve helper and the scan button, which is shown only where NFC
// is available. On this desktop the reader is missing: the button shows nothing and a sheet
// opened anyway ends at once with "No NFC reader found. Connect the reader and try again.".
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/media/nfc_tag_model.h"

class ClockTimer;
class QLabel;
class QPushButton;

namespace nfc_scan_sheet_detail {
class StatusBadge;
}

class NfcScanSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimeLimitMs = 30000;
    static constexpr int kShowFoundMs = 600;

    explicit NfcScanSheet(const QString &title, QWidget *parent = nullptr);
    ~NfcScanSheet() override;

    QCoro::Task<> startScan();
    bool isScanning() const { return m_scanning; }
    QString messageText() const;
    bool tryAgainShown() const;
    QString closeText() const;
    // The round badge over the message: its icon, and whether it pulses (only while reading).
    char16_t badgeIcon() const;
    bool badgePulsing() const;
    // The colour the message is written in: grey while reading, green for a tag, red for a failure.
    QColor messageColour() const { return m_messageColour; }

Q_SIGNALS:
    // The sheet is done: the UID read, or empty when closed without one.
    void finished(const QString &uid);

protected:
    void paintEvent(QPaintEvent *) override; // white, its top corners curved

private:
    void refresh();

    nfc_scan_sheet_detail::StatusBadge *m_badge = nullptr;
    QLabel *m_message = nullptr;
    QColor m_messageColour;
    QPushButton *m_tryAgain = nullptr;
    QPushButton *m_close = nullptr;
    ClockTimer *m_timer = nullptr;
    bool m_scanning = true;
    std::optional<QString> m_uid;
    QString m_error;
    bool m_tryAgainFocusWaits = false; // Try Again had the keyboard when it hid
    int m_scanTurn = 0; // scans started: one that Try Again has replaced leaves the sheet to the newer
};

namespace NfcScan {
// Opens the sheet; the UID read, or none when it was closed without one.
QCoro::Task<std::optional<QString>> showNfcScanSheet(QString title = QStringLiteral("Scan NFC Tag"));
// The sheet, then the backend's record of the tag, looked up under a progress dialog the user
// cannot dismiss; none when nothing was read, the tag is unknown or the look-up failed.
QCoro::Task<std::optional<NfcTagModel>> showNfcScanAndResolve(QString title);
} // namespace NfcScan

class NfcScanButton : public QWidget {
    Q_OBJECT
public:
    NfcScanButton(std::function<void(const QString &)> onTag, const QString &tooltip, const QColor &color,
                  QWidget *parent = nullptr);
    bool nfcAvailable() const { return m_available; }

private:
    QCoro::Task<> checkNfc();
    std::function<void(const QString &)> m_onTag;
    QPushButton *m_button = nullptr;
    bool m_available = false;
};
