#pragma once
// A teacher invites colleagues: an invitation to the selected school as a QR code with its
// countdown and the uses left. The other side, RequestTeacherRoleQR, says that scanning is not
// available on the desktop.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class ClockTimer;
class KButton;
class KQrCode;
class QLabel;
class QVBoxLayout;

class TeacherInvitationQRDialog : public QWidget {
    Q_OBJECT
public:
    explicit TeacherInvitationQRDialog(QWidget *parent = nullptr);
    // Opens the dialog over the current page.
    static void open();

    QCoro::Task<> generateInvitation();
    void startCountdown();

    bool isLoading() const { return m_loading; }
    QString message() const { return m_message; }
    QString qrText() const { return m_qr; }
    int secondsLeft() const { return m_seconds; }
    QLabel *countdownLabel() const { return m_countdown; }
    KQrCode *qrCode() const { return m_code; }
    QLabel *usesLabel() const { return m_uses; }
    QLabel *messageLabel() const { return m_messageLabel; }
    bool countdownRunning() const;

private:
    void tick();
    void buildContent();
    void buildParts();

    bool m_loading = true;
    QString m_qr;
    QString m_message;
    int m_seconds = 0;
    qint64 m_expiresAtMs = 0; // on the clock, when the code on show runs out
    int m_maxUses = 0;
    int m_useCount = 0;
    quint64 m_requests = 0; // codes asked for so far; only the newest one's reply is shown
    ClockTimer *m_timer = nullptr;
    QVBoxLayout *m_body = nullptr;
    QLabel *m_countdown = nullptr;
    QLabel *m_uses = nullptr;
    QLabel *m_messageLabel = nullptr;
    KQrCode *m_code = nullptr;
};

class RequestTeacherRoleQR : public QWidget {
    Q_OBJECT
public:
    explicit RequestTeacherRoleQR(QWidget *parent = nullptr);
    static void open();
};
