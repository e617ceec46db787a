#pragma once
// The screen features open when they need one code from the user. On this desktop the scan area
// is a placeholder and the code is typed into the manual-entry field; "Done" closes the page with
// the trimmed code as its result. The screen still owns a camera scanner controller and stops,
// restarts (at most three attempts) or fully resets it as the application's state changes.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class IQrScannerController;
class KTextController;
class KTextField;

class QRScanner : public QWidget {
    Q_OBJECT
public:
    enum class Lifecycle { Detached, Resumed, Inactive, Hidden, Paused };

    QRScanner(const QString &title, bool embedded, std::function<void()> onBack = {}, QWidget *parent = nullptr);
    ~QRScanner() override;

    // "Done": the trimmed code closes the page with it; an empty one shows "Please enter a code".
    void confirmManualCode();
    void handleLifecycle(Lifecycle state);

    bool cameraError() const { return m_cameraError; }
    int restartRetries() const { return m_retries; }
    int controllersCreated() const { return m_controllersCreated; }
    KTextField *manualField() const { return m_field; }

    static constexpr int kRestartPauseMs = 150;
    static constexpr int kRetryPauseMs = 500;
    static constexpr int kMaxRestartAttempts = 3;
    // The page's scan area is half the page's height, never less than this.
    static constexpr int kMinScanAreaHeight = 240;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createController();
    QCoro::Task<> safeStopCamera();
    QCoro::Task<> safeRestartCamera();
    QCoro::Task<> manualResetCamera();
    QCoro::Task<> startCamera();
    // Starts the current scanner for `turn`. True when it runs and that turn still holds (the
    // error and the retries are cleared); false when the page went or a newer turn came, a stop
    // among them being carried out. Throws when there is no scanner or it cannot start.
    QCoro::Task<bool> startController(int turn);
    bool overtaken(int turn) const { return turn != m_cameraTurn; }
    QWidget *buildPlaceholder(QWidget *parent);

    std::function<void()> m_onBack;
    std::shared_ptr<IQrScannerController> m_controller;
    KTextController *m_manual = nullptr;
    KTextField *m_field = nullptr;
    QWidget *m_scanArea = nullptr; // the page's black scan area (not the embedded form's)
    bool m_cameraError = false;
    int m_retries = 0;
    int m_controllersCreated = 0;
    bool m_embedded = false; // no field for a code: its camera is never started
    // Each change of the application's state takes a turn: a restart or reset still waiting (its
    // pause, the permission, the old camera's release) when a newer one comes goes no further, so
    // the camera is not started after a stop, nor left on while the window is away.
    int m_cameraTurn = 0;
    bool m_cameraWanted = false; // the last turn was a resume
};
